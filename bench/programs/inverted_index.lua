local seed = 808

local function rand(n)
  seed = (seed * 1021 + 12345) % 1048576
  return (seed >> 4) % n
end

local SYLLABLES = {"ka", "lo", "mi", "ra", "to", "ne", "su", "vi", "da", "pe", "zo", "fu"}

local function make_word()
  local parts = {}
  for i = 1, 1 + rand(3) do parts[i] = SYLLABLES[rand(12) + 1] end
  return table.concat(parts)
end

local dictionary = {}
for i = 1, 600 do dictionary[i] = make_word() end

local lines = {}
for n = 1, 25000 do
  local line = {}
  for i = 1, 5 + rand(10) do line[i] = dictionary[rand(600) + 1] end
  lines[n] = table.concat(line, " ")
end

local index, order = {}, {}
for n, line in ipairs(lines) do
  for word in line:gmatch("[^ ]+") do
    local places = index[word]
    if places then
      if places[#places] ~= n then places[#places + 1] = n end
    else
      index[word] = {n}
      order[#order + 1] = word
    end
  end
end
local postings = 0
for _, word in ipairs(order) do postings = postings + #index[word] end
print("distinct words " .. #order .. " postings " .. postings)

local common = {}
for _, word in ipairs(order) do common[#common + 1] = {word, #index[word]} end
table.sort(common, function(a, b)
  if a[2] == b[2] then return a[1] < b[1] end
  return a[2] > b[2]
end)
for i = 1, 5 do print("common " .. common[i][1] .. " " .. common[i][2]) end

local function both(w1, w2)
  local p1, p2 = index[w1] or {}, index[w2] or {}
  local set, count = {}, 0
  for _, n in ipairs(p2) do set[n] = true end
  for _, n in ipairs(p1) do if set[n] then count = count + 1 end end
  return count
end

local found = 0
for _ = 1, 1500 do
  local w1 = dictionary[rand(600) + 1]
  local w2 = dictionary[rand(600) + 1]
  found = found + both(w1, w2)
end
print("query matches " .. found)

local w = dictionary[17]
print("lines of " .. w .. " : [" .. table.concat(index[w], " ", 1, 8) .. "]")
