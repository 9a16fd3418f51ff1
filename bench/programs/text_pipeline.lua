local seed = 314

local function rand(n)
  seed = (seed * 1021 + 12345) % 1048576
  return (seed >> 4) % n
end

local VOCABULARY = {
  "the", "a", "of", "and", "to", "in", "is", "it", "river", "stone", "bridge", "lantern",
  "harbour", "garden", "winter", "morning", "shadow", "copper", "meadow", "signal",
  "window", "ladder", "mirror", "thunder", "orchard", "valley", "engine", "letter",
  "compass", "feather", "candle", "market", "silver", "forest", "island", "canvas",
  "whistle", "pocket", "saddle", "timber", "quiet", "bright", "hollow", "gentle",
  "narrow", "distant", "golden", "broken", "ancient", "restless", "on", "by", "at",
  "with", "from", "we", "they", "she", "he", "was",
}
local STOP_WORDS = {}
for _, w in ipairs({"the", "a", "of", "and", "to", "in", "is", "it", "on", "by", "at", "with",
                    "from", "we", "they", "she", "he", "was"}) do STOP_WORDS[w] = true end

local function make_line()
  local words = {}
  for i = 1, 8 + rand(8) do
    local w = VOCABULARY[rand(#VOCABULARY) + 1]
    if rand(10) == 0 then w = w:sub(1, 1):upper() .. w:sub(2) end
    local p = rand(8)
    if p == 0 then w = w .. "," end
    if p == 1 then w = w .. "." end
    words[i] = w
  end
  return table.concat(words, " ")
end

local parts = {}
for i = 1, 40000 do parts[i] = make_line() .. "\n" end
local text = table.concat(parts)
print("text characters " .. #text)

local counts, distinct = {}, 0
local total_words, kept, longest = 0, 0, 0
for line in (text .. "\n"):gmatch("([^\n]*)\n") do
  local n = 0
  for word in (line .. " "):gmatch("([^ ]*) ") do
    n = n + 1
    total_words = total_words + 1
    word = word:gsub("^[,.]+", ""):gsub("[,.]+$", ""):lower()
    if #word > 2 and not STOP_WORDS[word] then
      kept = kept + 1
      if not counts[word] then distinct = distinct + 1 end
      counts[word] = (counts[word] or 0) + 1
    end
  end
  longest = math.max(longest, n)
end
print("words " .. total_words .. " kept " .. kept .. " distinct " .. distinct .. " longest line " .. longest)

local ranked = {}
for word, n in pairs(counts) do ranked[#ranked + 1] = {word, n} end
table.sort(ranked, function(a, b)
  if a[2] == b[2] then return a[1] < b[1] end
  return a[2] > b[2]
end)
print("top 15:")
for i = 1, 15 do
  print(string.format("%2d %-10s %d", i, ranked[i][1], ranked[i][2]))
end
