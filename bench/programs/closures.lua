local BIG = 1000000007

local function make_counter(start, step)
  local n = start
  return function()
    n = n + step
    return n
  end
end

local function make_adder(k)
  return function(x) return x + k end
end

local function compose_fns(f, g)
  return function(x) return f(g(x)) end
end

local function make_partitions()
  local memo = {}
  local stats = {misses = 0}
  local function count(n, m)
    if n == 0 then return 1 end
    if n < 0 or m == 0 then return 0 end
    local key = n * 1000 + m
    local r = memo[key]
    if r then return r end
    stats.misses = stats.misses + 1
    r = (count(n - m, m) + count(n, m - 1)) % BIG
    memo[key] = r
    return r
  end
  return count, stats
end

local counters = {}
for i = 1, 500 do counters[i] = make_counter(i, i % 7 + 1) end
local total = 0
for i = 1, 500 do
  local c = counters[i]
  for _ = 1, i % 50 + 1 do total = total + c() end
end
print("counters total " .. total)

local adders = {}
for k = 1, 100 do adders[k] = make_adder(k) end
total = 0
for _, add in ipairs(adders) do
  for x = 1, 1000 do total = total + add(x) end
end
print("adders sum " .. total)

local function double(x) return x * 2 end
local function square_mod(x) return x * x % 10007 end
local pipeline = compose_fns(square_mod, compose_fns(double, adders[3]))
local acc = 0
for x = 1, 60000 do acc = (acc + pipeline(x)) % BIG end
print("pipeline sum " .. acc)

local parts, stats = make_partitions()
for _, n in ipairs({10, 50, 100, 200, 300}) do
  print("partitions of " .. n .. " = " .. parts(n, n))
end
print("memo misses " .. stats.misses)
local fresh, fresh_stats = make_partitions()
local r = fresh(120, 120)
print("fresh partitions of 120 = " .. r .. " misses " .. fresh_stats.misses)

local function make_fib()
  local calls = 0
  local function fib(n)
    calls = calls + 1
    if n < 2 then return n end
    return fib(n - 1) + fib(n - 2)
  end
  return fib, function() return calls end
end

local fib, fib_calls = make_fib()
r = fib(22)
print("fib 22 = " .. r .. " calls " .. fib_calls())
