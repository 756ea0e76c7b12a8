#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

// Ends the test process with a message when the scope it guards has not
// finished in time: a read that never returns then fails its test instead
// of freezing the suite.
class Watchdog
{
public:
    explicit Watchdog (std::string what, std::chrono::seconds limit = std::chrono::seconds (60))
        : guarded (std::move (what)),
          thread ([this, limit]
                  {
                      std::unique_lock<std::mutex> lock (mutex);
                      if (! finished.wait_for (lock, limit, [this] { return done; }))
                      {
                          std::fprintf (stderr, "hung: %s did not finish in %lld s\n", guarded.c_str(), static_cast<long long> (limit.count()));
                          std::_Exit (3);
                      } })
    {
    }

    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            done = true;
        }
        finished.notify_all();
        thread.join();
    }

private:
    std::string guarded;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread thread;
};
