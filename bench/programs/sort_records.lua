local seed = 555

local function rand(n)
  seed = (seed * 1021 + 12345) % 1048576
  return (seed >> 4) % n
end

local FIRST_NAMES = {"ana", "ben", "carla", "dev", "eli", "fay", "gus", "hana", "ivo", "jon", "kai", "lea"}
local LAST_NAMES = {"silva", "moreau", "novak", "okafor", "park", "quinn", "rossi", "sato", "tan", "vega"}
local DEPARTMENTS = {"sales", "ops", "research", "legal", "support", "design"}

-- a record is {id, name, dept, age, salary}
local records = {}
for id = 1, 40000 do
  local name = FIRST_NAMES[rand(12) + 1] .. " " .. LAST_NAMES[rand(10) + 1]
  local dept = DEPARTMENTS[rand(6) + 1]
  local age = 20 + rand(45)
  local salary = 20000 + 100 * rand(800)
  records[id] = {id, name, dept, age, salary}
end

local function order_digest(block)
  local total = 0
  for i, r in ipairs(block) do total = (total + i * r[1]) % 1000003 end
  return total
end

local function mold(r)
  return string.format('[%d "%s" "%s" %d %d]', r[1], r[2], r[3], r[4], r[5])
end

local function show(title, block)
  print(title .. " digest " .. order_digest(block))
  for i = 1, 3 do print("   " .. mold(block[i])) end
end

local function sorted(block, less)
  local copy = table.move(block, 1, #block, 1, {})
  table.sort(copy, less)
  return copy
end

local by_salary = sorted(records, function(a, b)
  if a[5] ~= b[5] then return a[5] > b[5] end
  if a[2] ~= b[2] then return a[2] < b[2] end
  return a[1] < b[1]
end)
show("salary desc, name, id:", by_salary)

local by_dept = sorted(records, function(a, b)
  if a[3] ~= b[3] then return a[3] < b[3] end
  if a[4] ~= b[4] then return a[4] < b[4] end
  return a[1] < b[1]
end)
show("dept, age, id:", by_dept)

local by_name = sorted(records, function(a, b)
  if a[2] == b[2] then return a[1] > b[1] end
  return a[2] < b[2]
end)
show("name, id desc:", by_name)

local seen = {}
for _, r in ipairs(by_salary) do
  if not seen[r[3]] then
    seen[r[3]] = true
    print("top of " .. r[3] .. " : " .. r[2] .. " " .. r[5])
  end
end
