-- wrk's requests for the board's submission figures: every request a run
-- no request sent before, the lines of HB_BOARD_BODIES (one JSON body a
-- line, from board_replays) shared out among wrk's HB_BOARD_THREADS
-- threads. With HB_BOARD_RATE (submissions a second, all connections
-- together) each connection waits between two requests so that together
-- they send about that many; wrk itself has no fixed rate.
-- At the end: the answers by status, and the latency's percentiles, in
-- microseconds, on lines of their own for bench/board_figures.sh to read.
local threads = {}
local made = 0

function setup(thread)
  thread:set("id", made)
  made = made + 1
  table.insert(threads, thread)
end

function init(args)
  local count = tonumber(os.getenv("HB_BOARD_THREADS"))
  local headers = { ["Content-Type"] = "application/json" }
  requests = {}
  local line_number = 0
  for line in io.lines(os.getenv("HB_BOARD_BODIES")) do
    if line_number % count == id then
      requests[#requests + 1] =
        wrk.format("POST", "/api/v1/entries", headers, line)
    end
    line_number = line_number + 1
  end
  sent = 0
  statuses = {}
end

local rate = tonumber(os.getenv("HB_BOARD_RATE") or "")
if rate then
  local connections = tonumber(os.getenv("HB_BOARD_CONNECTIONS"))
  local spacing = math.floor(connections * 1000 / rate)
  function delay()
    return spacing
  end
end

-- When a thread's runs are all sent it stops; a request already asked for
-- then repeats one, answered 409, which the figures leave out.
function request()
  sent = sent + 1
  if sent >= #requests then
    wrk.thread:stop()
  end
  return requests[math.min(sent, #requests)]
end

function response(status, headers, body)
  local key = tostring(status)
  statuses[key] = (statuses[key] or 0) + 1
end

function done(summary, latency, requests)
  local totals = {}
  for _, thread in ipairs(threads) do
    for status, n in pairs(thread:get("statuses")) do
      totals[status] = (totals[status] or 0) + n
    end
  end
  for status, n in pairs(totals) do
    io.write(string.format("status %s %d\n", status, n))
  end
  io.write(string.format("duration_us %d\n", summary.duration))
  for _, p in ipairs({ 50, 99 }) do
    io.write(string.format("p%d_us %d\n", p, latency:percentile(p)))
  end
end
