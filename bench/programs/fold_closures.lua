local BIG = 1000003

local function map_block(f, block)
  local out = {}
  for i, x in ipairs(block) do out[i] = f(x) end
  return out
end

local function filter_block(pred, block)
  local out = {}
  for _, x in ipairs(block) do
    if pred(x) then out[#out + 1] = x end
  end
  return out
end

local function fold(f, acc, block)
  for _, x in ipairs(block) do acc = f(acc, x) end
  return acc
end

local function range(from, to)
  local out = {}
  for i = from, to do out[#out + 1] = i end
  return out
end

local numbers = range(1, 40000)
local squares = map_block(function(x) return x * x % BIG end, numbers)
local evens = filter_block(function(x) return x % 2 == 0 end, squares)
local total = fold(function(a, b) return (a + b) % BIG end, 0, evens)
print("squares " .. #squares .. " evens " .. #evens .. " sum " .. total)

local largest = fold(math.max, 0, squares)
local smallest = fold(math.min, BIG, squares)
print("largest " .. largest .. " smallest " .. smallest)

local pairs_ = map_block(function(n) return {n, n * 7 % 13} end, range(1, 30000))
local sevens = filter_block(function(p) return p[2] == 0 end, pairs_)
print("pairs with zero rest " .. #sevens .. " first [" .. sevens[1][1] .. " " .. sevens[1][2] .. "]")
print("sum of rests " .. fold(function(a, p) return a + p[2] end, 0, pairs_))

local words = {}
for w in ("the quick brown fox jumps over the lazy dog while seven wizards quietly hex the jovial knight"):gmatch("%S+") do
  words[#words + 1] = w
end
local lengths = map_block(function(w) return #w end, words)
local long = filter_block(function(w) return #w > 4 end, words)
print("lengths [" .. table.concat(lengths, " ") .. "]")
print('long ["' .. table.concat(long, '" "') .. '"]')

local checksum_sum = 0
for round_no = 1, 300 do
  local small = range(round_no, round_no + 99)
  local doubled = map_block(function(x) return x * 2 end, small)
  local picked = filter_block(function(x) return x % 3 == 0 end, doubled)
  checksum_sum = checksum_sum + fold(function(a, b) return a + b end, 0, picked)
end
print("pipeline total " .. checksum_sum)

local steps = {
  function(x) return x + 3 end,
  function(x) return x * 2 end,
  function(x) return x % 1000 end,
  function(x) return x - 1 end,
}
local function apply_all(x)
  return fold(function(acc, f) return f(acc) end, x, steps)
end
local results = map_block(apply_all, range(1, 20000))
print("applied " .. fold(function(a, b) return a + b end, 0, results))
