-- What both of wrk's scripts for the board's figures keep and print: the
-- answers by status, counted in each thread, and at the end their sums,
-- the duration and the latency's percentiles in microseconds, on lines of
-- their own for bench/board_figures.sh to read. wrk runs from the
-- repository's folder, so the scripts find this as "bench.board_answers".
local answers = {}

-- A status counted in the thread's own table, which done() reads back.
function answers.count(status)
  local key = tostring(status)
  statuses[key] = (statuses[key] or 0) + 1
end

function answers.report(threads, summary, latency)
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

return answers
