local seed = 99

local function rand(n)
  seed = (seed * 1021 + 12345) % 1048576
  return (seed >> 4) % n
end

-- JSON objects are tables whose `keys` field lists their keys in order;
-- any other table is an array.
local function object(pairs_)
  local obj = {keys = {}, values = {}}
  for i = 1, #pairs_, 2 do
    obj.keys[#obj.keys + 1] = pairs_[i]
    obj.values[pairs_[i]] = pairs_[i + 1]
  end
  return obj
end

local ESCAPES = {['"'] = '\\"', ["\\"] = "\\\\", ["\n"] = "\\n", ["\t"] = "\\t", ["\r"] = "\\r"}

local function encode(value, out)
  local t = type(value)
  if t == "string" then
    out[#out + 1] = '"' .. value:gsub('[%c"\\]', ESCAPES) .. '"'
  elseif t == "number" or t == "boolean" then
    out[#out + 1] = tostring(value)
  elseif t == "nil" then
    out[#out + 1] = "null"
  elseif value.keys then
    out[#out + 1] = "{"
    for i, k in ipairs(value.keys) do
      if i > 1 then out[#out + 1] = "," end
      out[#out + 1] = '"' .. k .. '":'
      encode(value.values[k], out)
    end
    out[#out + 1] = "}"
  else
    out[#out + 1] = "["
    for i, v in ipairs(value) do
      if i > 1 then out[#out + 1] = "," end
      encode(v, out)
    end
    out[#out + 1] = "]"
  end
end

local function to_json(value)
  local out = {}
  encode(value, out)
  return table.concat(out)
end

local UNESCAPES = {['"'] = '"', ["\\"] = "\\", ["/"] = "/", n = "\n", t = "\t", r = "\r", b = "\b", f = "\f"}

local decode

local function skip(text, pos)
  return text:find("[^ \t\r\n]", pos) or #text + 1
end

local function decode_string(text, pos)
  local buf = {}
  pos = pos + 1
  while true do
    local s, e = text:find('["\\]', pos)
    buf[#buf + 1] = text:sub(pos, s - 1)
    if text:sub(s, s) == '"' then return table.concat(buf), e + 1 end
    local c = text:sub(s + 1, s + 1)
    if c == "u" then
      buf[#buf + 1] = utf8.char(tonumber(text:sub(s + 2, s + 5), 16))
      pos = s + 6
    else
      buf[#buf + 1] = UNESCAPES[c]
      pos = s + 2
    end
  end
end

decode = function(text, pos)
  pos = skip(text, pos)
  local c = text:sub(pos, pos)
  if c == "{" then
    local obj = {keys = {}, values = {}}
    pos = skip(text, pos + 1)
    if text:sub(pos, pos) == "}" then return obj, pos + 1 end
    while true do
      local key
      key, pos = decode_string(text, skip(text, pos))
      pos = skip(text, pos) + 1
      local value
      value, pos = decode(text, pos)
      obj.keys[#obj.keys + 1] = key
      obj.values[key] = value
      pos = skip(text, pos)
      local sep = text:sub(pos, pos)
      pos = pos + 1
      if sep == "}" then return obj, pos end
    end
  elseif c == "[" then
    local arr = {}
    pos = skip(text, pos + 1)
    if text:sub(pos, pos) == "]" then return arr, pos + 1 end
    while true do
      local value
      value, pos = decode(text, pos)
      arr[#arr + 1] = value
      pos = skip(text, pos)
      local sep = text:sub(pos, pos)
      pos = pos + 1
      if sep == "]" then return arr, pos end
    end
  elseif c == '"' then
    return decode_string(text, pos)
  elseif text:sub(pos, pos + 3) == "true" then
    return true, pos + 4
  elseif text:sub(pos, pos + 4) == "false" then
    return false, pos + 5
  elseif text:sub(pos, pos + 3) == "null" then
    return nil, pos + 4
  end
  local s, e = text:find("^-?[%d.eE+-]+", pos)
  local n = text:sub(s, e)
  return math.tointeger(tonumber(n)) or tonumber(n), e + 1
end

local function load_json(text)
  return (decode(text, 1))
end

local CITIES = {"Lisbon", "Porto", "Braga", "Faro", "Coimbra", "Evora", "Aveiro", "Leiria"}
local ALL_TAGS = {"admin", "beta", "guest", "staff", "vip", "new", "legacy", "remote"}

local function make_record(id)
  local tags = {}
  for i = 1, 1 + rand(3) do tags[i] = ALL_TAGS[rand(8) + 1] end
  local scores = {}
  for i = 1, 6 do scores[i] = rand(1000) end
  local age = 18 + rand(60)
  local active = rand(3) == 0
  local city = CITIES[rand(8) + 1]
  local zip = "Z-" .. (10000 + rand(90000))
  return object({
    "id", id, "name", "user-" .. id, "email", "user" .. id .. "@example.com",
    "age", age, "active", active, "tags", tags, "scores", scores,
    "address", object({"city", city, "zip", zip, "note", 'line "one"\\two'}),
  })
end

local records = {}
for id = 1, 100000 do records[id] = make_record(id) end
local text = to_json(records)
local f = assert(io.open("records.json", "w"))
f:write(text)
f:close()
print("json characters " .. #text)

f = assert(io.open("records.json"))
local loaded = load_json(f:read("a"))
f:close()
print("records " .. #loaded)

local active, age_sum, score_sum = 0, 0, 0
local best_id, best_score = 0, -1
local per_city, per_tag = {}, {}
for _, rec in ipairs(loaded) do
  local r = rec.values
  if r.active then active = active + 1 end
  age_sum = age_sum + r.age
  local total = 0
  for _, s in ipairs(r.scores) do total = total + s end
  score_sum = score_sum + total
  if total > best_score then best_score, best_id = total, r.id end
  local city = r.address.values.city
  per_city[city] = (per_city[city] or 0) + 1
  for _, tag in ipairs(r.tags) do per_tag[tag] = (per_tag[tag] or 0) + 1 end
end
print("active " .. active .. " age sum " .. age_sum .. " score sum " .. score_sum)
print("best " .. best_id .. " " .. best_score)

local function print_counts(counts)
  local names = {}
  for name in pairs(counts) do names[#names + 1] = name end
  table.sort(names)
  for _, name in ipairs(names) do print(name .. " " .. counts[name]) end
end
print_counts(per_city)
print_counts(per_tag)
print("sample " .. to_json(loaded[777]))
