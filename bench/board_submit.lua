-- wrk's requests for the board's submission figures: every request a run
-- no request sent before, the lines of HB_BOARD_BODIES (one JSON body a
-- line, from board_replays) shared out among wrk's HB_BOARD_THREADS
-- threads. With HB_BOARD_RATE (submissions a second, all connections
-- together) each connection waits between two requests so that together
-- they send about that many; wrk itself has no fixed rate.
-- At the end: the answers by status, and the latency's percentiles
-- (board_answers.lua).
local answers = require("bench.board_answers")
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
  answers.count(status)
end

function done(summary, latency, requests)
  answers.report(threads, summary, latency)
end
