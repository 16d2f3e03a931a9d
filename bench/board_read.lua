-- wrk's requests for the board's read figures: the all-time board's JSON,
-- the answers by status and the latency's percentiles at the end
-- (board_answers.lua).
local answers = require("bench.board_answers")
local threads = {}

function setup(thread)
  table.insert(threads, thread)
end

function init(args)
  statuses = {}
  request_text = wrk.format("GET", "/api/v1/boards/all")
end

function request()
  return request_text
end

function response(status, headers, body)
  answers.count(status)
end

function done(summary, latency, requests)
  answers.report(threads, summary, latency)
end
