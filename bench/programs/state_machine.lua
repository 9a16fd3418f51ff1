local seed = 1234

local function rand(n)
  seed = (seed * 1021 + 12345) % 1048576
  return (seed >> 4) % n
end

local NAMES = {"alpha", "beta", "gamma", "delta", "x1", "y_2", "total", "count", "item", "next_value"}
local OPERATORS = "+-*=;(){}"
local PHRASES = {"hello", 'a \\"quoted\\" word', "path\\\\to", "ok", "tab\\tstop"}

local parts = {}
for _ = 1, 120000 do
  local kind = rand(6)
  if kind <= 1 then
    parts[#parts + 1] = NAMES[rand(10) + 1]
  elseif kind == 2 then
    parts[#parts + 1] = tostring(rand(10000))
  elseif kind == 3 then
    parts[#parts + 1] = '"' .. PHRASES[rand(5) + 1] .. '"'
  elseif kind == 4 then
    local i = rand(9) + 1
    parts[#parts + 1] = OPERATORS:sub(i, i)
  else
    parts[#parts + 1] = "# note " .. rand(100) .. "\n"
  end
  parts[#parts + 1] = rand(8) == 0 and "\n" or " "
end
local source = table.concat(parts)
print("source characters " .. #source)

local function set_of(chars)
  local set = {}
  for c in chars:gmatch(".") do set[c] = true end
  return set
end
local LETTERS = set_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_")
local DIGITS = set_of("0123456789")
local WORD_CHARS = set_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_0123456789")
local OP_CHARS = set_of(OPERATORS)

local counts, lengths = {}, {}
local state, length = "start", 0

local function emit(kind)
  counts[kind] = (counts[kind] or 0) + 1
  lengths[kind] = (lengths[kind] or 0) + length
end

for ch in source:gmatch(".") do
  local again = true
  while again do
    again = false
    if state == "start" then
      length = 1
      if LETTERS[ch] then state = "ident"
      elseif DIGITS[ch] then state = "number"
      elseif ch == '"' then state = "string"
      elseif ch == "#" then state = "comment"
      elseif OP_CHARS[ch] then emit("operator")
      end
    elseif state == "ident" then
      if WORD_CHARS[ch] then length = length + 1
      else emit("ident"); state = "start"; again = true end
    elseif state == "number" then
      if DIGITS[ch] then length = length + 1
      else emit("number"); state = "start"; again = true end
    elseif state == "string" then
      length = length + 1
      if ch == "\\" then state = "escape"
      elseif ch == '"' then emit("string"); state = "start" end
    elseif state == "escape" then
      length = length + 1
      state = "string"
    elseif state == "comment" then
      if ch == "\n" then emit("comment"); state = "start"
      else length = length + 1 end
    end
  end
end
for _, kind in ipairs({"ident", "number", "string", "operator", "comment"}) do
  print(string.format("%-9s count %d characters %d", kind, counts[kind], lengths[kind]))
end
