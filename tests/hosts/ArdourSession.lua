-- Drives Ardour headless (ardour7-lua, dummy backend) for ArdourHostTests.cpp.
-- Settings come from the environment:
--   SNARLIX_SESSION   the session folder
--   SNARLIX_PHASE     "create": record a clip from the dummy backend's
--                     generator onto one track per case, insert the plug-in
--                     on each, set its parameters, save;
--                     "reopen": load the saved session
--   SNARLIX_FORMAT    "LV2" or "VST3"
--   SNARLIX_CASES     one case per line: "NAME ID=normalised ID=normalised ..."
-- Both phases then bounce every track through its plug-in and print, one a
-- line: "clip TRACK CHANNEL PATH", "bounce TRACK CHANNEL PATH" and
-- "view TRACK ID VALUE" (the host's own reading of each parameter:
-- normalised for VST3, the plain value for LV2), then "loaded PATH" for
-- each Snarlix plug-in binary in Ardour's memory.

local folder = os.getenv ("SNARLIX_SESSION")
local phase = os.getenv ("SNARLIX_PHASE")
local format = os.getenv ("SNARLIX_FORMAT")
local lv2Uri = os.getenv ("SNARLIX_LV2_URI")
local ids = { "TONE", "POWER", "IN", "OUT", "BYPASS", "MODE" }

local cases = {}
for line in string.gmatch (os.getenv ("SNARLIX_CASES"), "[^\n]+") do
	local name = string.match (line, "^(%S+)")
	local settings = {}
	for id, value in string.gmatch (line, "(%u+)=([%d.]+)") do
		settings[id] = tonumber (value)
	end
	cases[#cases + 1] = { name = name, settings = settings }
end

local function fail (message)
	print ("error " .. message)
	os.exit (1)
end

AudioEngine:set_backend ("None (Dummy)", "", "")
-- A swelling sine sweep: quiet and loud passages, every slope.
AudioEngine:set_device_name ("Sine Sweep Swell")

local session
if phase == "create" then
	session = create_session (folder, "snarlix", 48000)
else
	session = load_session (folder, "snarlix")
end
if not session then fail ("no session in " .. folder) end

local function tracks ()
	local byName = {}
	for route in session:get_tracks ():iter () do
		byName[route:name ()] = route
	end
	return byName
end

local function plugin (route)
	local processor = route:nth_plugin (0)
	if processor:isnil () then fail ("no plug-in on " .. route:name ()) end
	return processor
end

-- The host's control of one parameter: a port for VST3, a property (patch
-- message) for LV2, found by the URI that Ardour names it by.
local function control (processor, index)
	local automatable = processor:to_automatable ()
	if format == "VST3" then
		return automatable:automation_control (Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, index - 1), false)
	end
	local wanted = "property-" .. lv2Uri .. ":" .. ids[index]
	-- Ardour's Lua knows no name for property automation; it follows
	-- PluginAutomation in the type list.
	local propertyType = ARDOUR.AutomationType.PluginAutomation + 1
	for urid = 1, 10000 do
		local c = automatable:automation_control (Evoral.Parameter (propertyType, 0, urid), false)
		if not c:isnil () and c:name () == wanted then return c end
	end
	fail ("no control " .. wanted)
end

-- Waits until done () holds, polling every 10 ms; fails after 60 seconds.
-- The engine, the butler and this script run on threads of their own, and
-- on a busy machine any of them can lag far behind a fixed pause.
local function waitFor (what, done)
	for _ = 1, 6000 do
		if done () then return end
		ARDOUR.LuaAPI.usleep (10000)
	end
	fail ("timed out waiting for " .. what)
end

-- The take of a track: the one region that recording left on it.
local function takeOf (track)
	local take, count = nil, 0
	for r in track:playlist ():region_list ():iter () do
		take, count = r, count + 1
	end
	if count ~= 1 or take:length ():samples () <= 0 then return nil end
	return take
end

local function describeRegions (track)
	local text = ""
	for r in track:playlist ():region_list ():iter () do
		text = text .. string.format (" [%d +%d]", r:position ():samples (), r:length ():samples ())
	end
	return text == "" and " none" or text
end

if phase == "create" then
	local created = {}
	for _, c in ipairs (cases) do
		local list = session:new_audio_track (2, 2, nil, 1, c.name, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
		local track = list:front ():to_track ()
		track:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
		created[#created + 1] = track
	end
	waitFor ("every track armed", function ()
		for _, track in ipairs (created) do
			if track:rec_enable_control ():get_value () < 0.5 then return false end
		end
		return true
	end)
	session:maybe_enable_record (false)
	session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	-- One and a half seconds of the generator, counted in the engine's
	-- samples and not on the clock.
	waitFor ("the transport to record", function () return session:actively_recording () end)
	local start = session:transport_sample ()
	waitFor ("1.5 s recorded", function () return session:transport_sample () >= start + 72000 end)
	session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	waitFor ("the transport to stop", function ()
		return session:transport_stopped () and not session:actively_recording ()
	end)
	session:disable_record (false, false)
	-- The butler turns the capture into regions after the stop.
	for _, track in ipairs (created) do
		for _ = 1, 6000 do
			if takeOf (track) then break end
			ARDOUR.LuaAPI.usleep (10000)
		end
		if not takeOf (track) then
			fail ("no single take on " .. track:name () .. ", regions:" .. describeRegions (track))
		end
	end

	local byName = tracks ()
	for _, c in ipairs (cases) do
		local route = byName[c.name]
		local name = format == "LV2" and lv2Uri or "Snarlix"
		local type = format == "LV2" and ARDOUR.PluginType.LV2 or ARDOUR.PluginType.VST3
		local processor = ARDOUR.LuaAPI.new_plugin (session, name, type, "")
		if processor:isnil () then fail ("Ardour does not know the " .. format .. " plug-in") end
		route:add_processor_by_index (processor, 0, nil, true)
		for index, id in ipairs (ids) do
			local normalised = c.settings[id]
			if normalised then
				local ac = control (processor, index)
				local d = ac:desc ()
				ac:set_value (d.lower + normalised * (d.upper - d.lower), PBD.GroupControlDisposition.NoGroup)
			end
		end
	end
end

-- Let a few engine cycles pass so that the plug-ins have run.
ARDOUR.LuaAPI.usleep (300000)

local byName = tracks ()
for _, c in ipairs (cases) do
	local route = byName[c.name]
	if not route then fail ("no track " .. c.name) end
	local track = route:to_track ()
	local processor = plugin (route)
	for index, id in ipairs (ids) do
		print (string.format ("view %s %s %.9g", c.name, id, control (processor, index):get_value ()))
	end

	local region = takeOf (track)
	if not region then fail ("no single take on " .. c.name .. ", regions:" .. describeRegions (track)) end
	-- A region fades in and out over a few samples by default.
	region:to_audioregion ():set_fade_in_active (false)
	region:to_audioregion ():set_fade_out_active (false)
	local first = region:position ():samples ()
	local last = first + region:length ():samples ()
	local bounced = track:bounce_range (first, last, ARDOUR.InterThreadInfo (), processor, true, c.name .. "-" .. phase, false)
	if bounced:isnil () then fail ("no bounce of " .. c.name) end
	for channel = 0, 1 do
		print (string.format ("clip %s %d %s", c.name, channel, region:source (channel):to_filesource ():path ()))
		print (string.format ("bounce %s %d %s", c.name, channel, bounced:source (channel):to_filesource ():path ()))
	end
end

-- Which copy of the plug-in Ardour loaded: the plug-in binaries in this
-- process's memory, one "loaded PATH" line each.
local maps = io.open ("/proc/self/maps")
if not maps then fail ("cannot read /proc/self/maps") end
local loaded = {}
for line in maps:lines () do
	local path = string.match (line, "%s(/.*)$")
	if path and (string.match (path, "/libSnarlix%.so$") or string.match (path, "/Snarlix%.so$")) and not loaded[path] then
		loaded[path] = true
		print ("loaded " .. path)
	end
end
maps:close ()

if phase == "create" then
	session:save_state ("", false, false, false, false, false)
end
close_session ()
print ("done")
