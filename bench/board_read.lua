-- wrk's requests for the board's read figures: the all-time board's JSON,
-- the answers by status and the latency's percentiles at the end, as
-- board_submit.lua writes them.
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
