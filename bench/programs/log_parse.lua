local seed = 6060

local function rand(n)
  seed = (seed * 1021 + 12345) % 1048576
  return (seed >> 4) % n
end

local LEVELS = {"INFO", "INFO", "INFO", "DEBUG", "WARN", "ERROR"}
local MODULES = {"auth", "db", "cache", "http", "queue", "mailer"}
local MESSAGES = {"request served", "user logged in", "cache miss", "retrying call", "slow query", "job done"}

local parts = {}
for i = 1, 100000 do
  local day = 1 + rand(28)
  local hh, mm, ss = rand(24), rand(60), rand(60)
  local level = LEVELS[rand(6) + 1]
  local module = MODULES[rand(6) + 1]
  local message = MESSAGES[rand(6) + 1]
  local ms = rand(5000)
  local line = string.format("2026-03-%02d %02d:%02d:%02d [%s] %s: %s ms=%d", day, hh, mm, ss, level, module, message, ms)
  if i % 997 == 0 then
    line = line:gsub("%]", "", 1)
  elseif i % 1009 == 0 then
    line = line:gsub("ms=", "ms=x", 1)
  end
  parts[#parts + 1] = line .. "\n"
end
local log = table.concat(parts)

local PATTERN = "^(%d%d%d%d%-%d%d%-%d%d) (%d%d):%d%d:%d%d %[(%u+)%] ([^:]*): (.-) ms=(%d+)$"

local per_level, per_hour, per_module = {}, {}, {}
local rejected = 0
local slowest = {}
for line in log:gmatch("([^\n]*)\n") do
  if line ~= "" then
    local day, hour, level, module, message, ms = line:match(PATTERN)
    if not day then
      rejected = rejected + 1
    else
      ms = tonumber(ms)
      per_level[level] = (per_level[level] or 0) + 1
      per_hour[hour] = (per_hour[hour] or 0) + 1
      local m = per_module[module]
      if m then
        m[1] = m[1] + 1
        m[2] = m[2] + ms
      else
        per_module[module] = {1, ms}
      end
      if level == "ERROR" and ms >= 4990 then
        slowest[#slowest + 1] = day .. " " .. module .. " " .. ms
      end
    end
  end
end

local function sorted_keys(t)
  local keys = {}
  for k in pairs(t) do keys[#keys + 1] = k end
  table.sort(keys)
  return keys
end

print("rejected " .. rejected)
for _, level in ipairs(sorted_keys(per_level)) do
  print(string.format("%-6s %d", level, per_level[level]))
end
for _, hour in ipairs(sorted_keys(per_hour)) do print("hour " .. hour .. " " .. per_hour[hour]) end
for _, module in ipairs(sorted_keys(per_module)) do
  local m = per_module[module]
  print(string.format("%-7s lines %d mean ms %d", module, m[1], m[2] // m[1]))
end
print("slow errors " .. #slowest)
table.sort(slowest)
for i = 1, math.min(5, #slowest) do print(slowest[i]) end
