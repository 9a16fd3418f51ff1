local seed = 1717

local function rand(n)
  seed = (seed * 1021 + 12345) % 1048576
  return (seed >> 4) % n
end

local CUSTOMERS = {"Acme Ltd", "Borealis", "Cobalt & Sons", "Delta Foods", "Emberly", "Fjord Trading", "Gala Hotels", "Hartwell"}
local ITEMS = {"paper", "toner", "chairs", "desks", "lamps", "cables", "monitors", "coffee", "tea", "folders"}

local function amount(cents)
  return string.format("%d.%02d", cents // 100, cents % 100)
end

local function line_of(id, customer, item, qty, unit)
  return string.format("%7d  %-14s  %-9s%4d x %8s = %10s", id, customer, item, qty, amount(unit), amount(qty * unit))
end

local parts = {"INVOICE REPORT\n"}
parts[#parts + 1] = string.format("%-7s  %-14s  %-9s", "id", "customer", "item") .. "  qty     unit        total\n"
parts[#parts + 1] = string.rep("-", 64) .. "\n"

local grand, section = 0, 0
local per_customer = {}
for id = 1, 24000 do
  local customer = CUSTOMERS[rand(8) + 1]
  local item = ITEMS[rand(10) + 1]
  local qty = 1 + rand(30)
  local unit = 50 + rand(5000)
  parts[#parts + 1] = line_of(id, customer, item, qty, unit) .. "\n"
  section = section + qty * unit
  per_customer[customer] = qty * unit + (per_customer[customer] or 0)
  if id % 1000 == 0 then
    parts[#parts + 1] = string.format("    subtotal %6d: %s\n", id, amount(section))
    grand = grand + section
    section = 0
  end
end
parts[#parts + 1] = "GRAND TOTAL " .. amount(grand) .. "\n"
local names = {}
for name in pairs(per_customer) do names[#names + 1] = name end
table.sort(names)
for _, name in ipairs(names) do
  parts[#parts + 1] = string.format("%-16s%14s\n", name, amount(per_customer[name]))
end
local report = table.concat(parts)
local f = assert(io.open("report.txt", "w"))
f:write(report)
f:close()

print("report characters " .. #report)
local lines = 1
for _ in report:gmatch("\n") do lines = lines + 1 end
print("lines " .. lines)
print(report:sub(151, 410))
print("grand total " .. amount(grand))
