// A stand-in for the kernel's ALSA sequencer, preloaded (LD_PRELOAD) into
// a host that will not start without one. Qtractor opens its MIDI engine
// beside its audio engine and gives up on both when /dev/snd/seq is
// missing, as it is on a build machine or in a container with no sound
// card. Here the sequencer opens, holds ports and queues that no one
// else sees, never delivers an event and drops every event sent to it:
// a host with no MIDI devices, which an audio-only session does not miss.
// Nothing of the audio path goes through it.
//
// It defines every snd_seq_* function the host calls, so the opaque info
// records are this file's own and no call reaches the real library with
// one of them.

#include <alsa/asoundlib.h>

#include <cerrno>
#include <cstring>
#include <unistd.h>

struct _snd_seq
{
    int wake[2] = { -1, -1 }; // a pipe nobody writes: the host's poll() waits on it
    int ports = 0;
    int queues = 0;
};

// One record serves every kind of info: each accessor below reads or writes
// only the fields its kind has.
struct Info
{
    int client = 0;
    int port = 0;
    int index = 0;
    unsigned int skew = 0x10000;
    unsigned int skewBase = 0x10000;
    char name[64] = {};
};

struct _snd_seq_client_info : Info
{
};
struct _snd_seq_port_info : Info
{
};
struct _snd_seq_port_subscribe : Info
{
};
struct _snd_seq_query_subscribe : Info
{
    snd_seq_addr_t addr {};
};
struct _snd_seq_queue_status : Info
{
};
struct _snd_seq_queue_tempo : Info
{
};
struct _snd_seq_queue_timer : Info
{
};
struct _snd_seq_remove_events : Info
{
};

namespace
{
constexpr int ownClient = 128; // the first number the kernel gives a user client
}

extern "C"
{
    int snd_seq_open (snd_seq_t** handle, const char*, int, int)
    {
        auto* seq = new _snd_seq;
        if (pipe (seq->wake) != 0)
        {
            delete seq;
            return -errno;
        }
        *handle = seq;
        return 0;
    }

    int snd_seq_close (snd_seq_t* seq)
    {
        close (seq->wake[0]);
        close (seq->wake[1]);
        delete seq;
        return 0;
    }

    int snd_seq_set_client_name (snd_seq_t*, const char*)
    {
        return 0;
    }
    int snd_seq_client_id (snd_seq_t*)
    {
        return ownClient;
    }
    int snd_seq_alloc_queue (snd_seq_t* seq)
    {
        return seq->queues++;
    }
    int snd_seq_free_queue (snd_seq_t*, int)
    {
        return 0;
    }
    int snd_seq_control_queue (snd_seq_t*, int, int, int, snd_seq_event_t*)
    {
        return 0;
    }
    int snd_seq_create_simple_port (snd_seq_t* seq, const char*, unsigned int, unsigned int)
    {
        return seq->ports++;
    }
    int snd_seq_delete_simple_port (snd_seq_t*, int)
    {
        return 0;
    }
    int snd_seq_drain_output (snd_seq_t*)
    {
        return 0;
    }
    int snd_seq_drop_input (snd_seq_t*)
    {
        return 0;
    }
    int snd_seq_drop_output (snd_seq_t*)
    {
        return 0;
    }
    int snd_seq_event_input (snd_seq_t*, snd_seq_event_t** ev)
    {
        *ev = nullptr;
        return -EAGAIN;
    }
    int snd_seq_event_input_pending (snd_seq_t*, int)
    {
        return 0;
    }
    int snd_seq_event_output (snd_seq_t*, snd_seq_event_t*)
    {
        return 0;
    }
    int snd_seq_event_output_direct (snd_seq_t*, snd_seq_event_t*)
    {
        return 0;
    }
    int snd_seq_free_event (snd_seq_event_t*)
    {
        return 0;
    }
    int snd_seq_remove_events (snd_seq_t*, snd_seq_remove_events_t*)
    {
        return 0;
    }
    int snd_seq_subscribe_port (snd_seq_t*, snd_seq_port_subscribe_t*)
    {
        return 0;
    }
    int snd_seq_unsubscribe_port (snd_seq_t*, snd_seq_port_subscribe_t*)
    {
        return 0;
    }
    int snd_seq_query_port_subscribers (snd_seq_t*, snd_seq_query_subscribe_t*)
    {
        return -ENOENT;
    }

    int snd_seq_poll_descriptors_count (snd_seq_t*, short)
    {
        return 1;
    }
    int snd_seq_poll_descriptors (snd_seq_t* seq, struct pollfd* fds, unsigned int space, short)
    {
        if (space < 1)
            return 0;
        fds[0].fd = seq->wake[0];
        fds[0].events = POLLIN;
        fds[0].revents = 0;
        return 1;
    }

    // No other client and no device: every listing is empty.
    int snd_seq_query_next_client (snd_seq_t*, snd_seq_client_info_t*)
    {
        return -ENOENT;
    }
    int snd_seq_query_next_port (snd_seq_t*, snd_seq_port_info_t*)
    {
        return -ENOENT;
    }
    int snd_seq_get_any_client_info (snd_seq_t*, int, snd_seq_client_info_t*)
    {
        return -ENOENT;
    }
    int snd_seq_get_any_port_info (snd_seq_t*, int, int, snd_seq_port_info_t*)
    {
        return -ENOENT;
    }
    int snd_seq_get_port_info (snd_seq_t*, int port, snd_seq_port_info_t* info)
    {
        info->client = ownClient;
        info->port = port;
        return 0;
    }
    int snd_seq_set_port_info (snd_seq_t*, int, snd_seq_port_info_t*)
    {
        return 0;
    }
    int snd_seq_get_queue_status (snd_seq_t*, int, snd_seq_queue_status_t*)
    {
        return 0;
    }
    int snd_seq_get_queue_tempo (snd_seq_t*, int, snd_seq_queue_tempo_t*)
    {
        return 0;
    }
    int snd_seq_set_queue_tempo (snd_seq_t*, int, snd_seq_queue_tempo_t*)
    {
        return 0;
    }
    int snd_seq_set_queue_timer (snd_seq_t*, int, snd_seq_queue_timer_t*)
    {
        return 0;
    }

    size_t snd_seq_client_info_sizeof()
    {
        return sizeof (_snd_seq_client_info);
    }
    size_t snd_seq_port_info_sizeof()
    {
        return sizeof (_snd_seq_port_info);
    }
    size_t snd_seq_port_subscribe_sizeof()
    {
        return sizeof (_snd_seq_port_subscribe);
    }
    size_t snd_seq_query_subscribe_sizeof()
    {
        return sizeof (_snd_seq_query_subscribe);
    }
    size_t snd_seq_queue_status_sizeof()
    {
        return sizeof (_snd_seq_queue_status);
    }
    size_t snd_seq_queue_tempo_sizeof()
    {
        return sizeof (_snd_seq_queue_tempo);
    }
    size_t snd_seq_queue_timer_sizeof()
    {
        return sizeof (_snd_seq_queue_timer);
    }
    size_t snd_seq_remove_events_sizeof()
    {
        return sizeof (_snd_seq_remove_events);
    }

    // The host allocates these records with alloca() and the sizes above, then
    // clears them (the real library's *_alloca macros memset): a default Info
    // is all zero but for the skews, which are set where they are read.
    int snd_seq_client_info_get_client (const snd_seq_client_info_t* info)
    {
        return info->client;
    }
    const char* snd_seq_client_info_get_name (snd_seq_client_info_t* info)
    {
        return info->name;
    }
    void snd_seq_client_info_set_client (snd_seq_client_info_t* info, int client)
    {
        info->client = client;
    }
    unsigned int snd_seq_port_info_get_capability (const snd_seq_port_info_t*)
    {
        return 0;
    }
    const char* snd_seq_port_info_get_name (const snd_seq_port_info_t* info)
    {
        return info->name;
    }
    int snd_seq_port_info_get_port (const snd_seq_port_info_t* info)
    {
        return info->port;
    }
    void snd_seq_port_info_set_client (snd_seq_port_info_t* info, int client)
    {
        info->client = client;
    }
    void snd_seq_port_info_set_port (snd_seq_port_info_t* info, int port)
    {
        info->port = port;
    }
    void snd_seq_port_info_set_timestamp_queue (snd_seq_port_info_t*, int) {}
    void snd_seq_port_info_set_timestamp_real (snd_seq_port_info_t*, int) {}
    void snd_seq_port_info_set_timestamping (snd_seq_port_info_t*, int) {}
    void snd_seq_port_subscribe_set_dest (snd_seq_port_subscribe_t*, const snd_seq_addr_t*) {}
    void snd_seq_port_subscribe_set_sender (snd_seq_port_subscribe_t*, const snd_seq_addr_t*) {}
    const snd_seq_addr_t* snd_seq_query_subscribe_get_addr (const snd_seq_query_subscribe_t* info)
    {
        return &info->addr;
    }
    int snd_seq_query_subscribe_get_index (const snd_seq_query_subscribe_t* info)
    {
        return info->index;
    }
    void snd_seq_query_subscribe_set_index (snd_seq_query_subscribe_t* info, int index)
    {
        info->index = index;
    }
    void snd_seq_query_subscribe_set_root (snd_seq_query_subscribe_t* info, const snd_seq_addr_t* addr)
    {
        info->addr = *addr;
    }
    void snd_seq_query_subscribe_set_type (snd_seq_query_subscribe_t*, snd_seq_query_subs_type_t) {}
    snd_seq_tick_time_t snd_seq_queue_status_get_tick_time (const snd_seq_queue_status_t*)
    {
        return 0;
    }
    // A zeroed tempo record would give the host a skew of 0 over a base of 0.
    unsigned int snd_seq_queue_tempo_get_skew (const snd_seq_queue_tempo_t* info)
    {
        return info->skew != 0 ? info->skew : 0x10000;
    }
    unsigned int snd_seq_queue_tempo_get_skew_base (const snd_seq_queue_tempo_t* info)
    {
        return info->skewBase != 0 ? info->skewBase : 0x10000;
    }
    void snd_seq_queue_tempo_set_ppq (snd_seq_queue_tempo_t*, int) {}
    void snd_seq_queue_tempo_set_skew (snd_seq_queue_tempo_t* info, unsigned int skew)
    {
        info->skew = skew;
    }
    void snd_seq_queue_tempo_set_tempo (snd_seq_queue_tempo_t*, unsigned int) {}
    void snd_seq_queue_timer_set_id (snd_seq_queue_timer_t*, const snd_timer_id_t*) {}
    void snd_seq_queue_timer_set_type (snd_seq_queue_timer_t*, snd_seq_queue_timer_type_t) {}
    void snd_seq_remove_events_set_channel (snd_seq_remove_events_t*, int) {}
    void snd_seq_remove_events_set_condition (snd_seq_remove_events_t*, unsigned int) {}
    void snd_seq_remove_events_set_queue (snd_seq_remove_events_t*, int) {}
    void snd_seq_remove_events_set_tag (snd_seq_remove_events_t*, int) {}
    void snd_seq_remove_events_set_time (snd_seq_remove_events_t*, const snd_seq_timestamp_t*) {}
}
