local seed = 4242

local function rand(n)
  seed = (seed * 1021 + 12345) % 1048576
  return (seed >> 4) % n
end

local M = 46337
local OPS = {"+", "-", "*"}

local function gen(depth)
  if depth == 0 or rand(3) == 0 then return tostring(1 + rand(99)) end
  if rand(4) == 0 then return "(" .. gen(depth - 1) .. ")" end
  local left = gen(depth - 1)
  local op = OPS[rand(3) + 1]
  local right = gen(depth - 1)
  return left .. op .. right
end

-- recursive descent; each rule answers the value and the position after it, or nil
local expr

local function number(text, pos)
  local s, e = text:find("^%d+", pos)
  if not s then return nil end
  return tonumber(text:sub(s, e)), e + 1
end

local function factor(text, pos)
  if text:sub(pos, pos) == "(" then
    local v, p = expr(text, pos + 1)
    if not v or text:sub(p, p) ~= ")" then return nil end
    return v, p + 1
  end
  return number(text, pos)
end

local function term(text, pos)
  local a, p = factor(text, pos)
  if not a then return nil end
  while text:sub(p, p) == "*" do
    local b
    b, p = factor(text, p + 1)
    if not b then return nil end
    a = a * b % M
  end
  return a, p
end

expr = function(text, pos)
  local a, p = term(text, pos)
  if not a then return nil end
  while true do
    local op = text:sub(p, p)
    if op ~= "+" and op ~= "-" then break end
    local b
    b, p = term(text, p + 1)
    if not b then return nil end
    if op == "+" then a = (a + b) % M else a = (a - b + M) % M end
  end
  return a, p
end

local function calc(text)
  local v, p = expr(text, 1)
  if v and p == #text + 1 then return v end
  return nil
end

local total, zeros, bad, chars = 0, 0, 0, 0
for i = 1, 20000 do
  local text = gen(7)
  if i % 500 == 0 then text = text:sub(1, -2) end
  chars = chars + #text
  local r = calc(text)
  if r then
    total = (total + r) % M
    if r == 0 then zeros = zeros + 1 end
    if i <= 5 then print(text .. " = " .. r) end
  else
    bad = bad + 1
  end
end
print("characters " .. chars .. " sum " .. total .. " zeros " .. zeros .. " rejected " .. bad)
