local seed = 2024

local function rand(n)
  seed = (seed * 1021 + 12345) % 1048576
  return (seed >> 4) % n
end

local REGIONS = {"north", "south", "east", "west", "centre", "coast", "hills", "islands"}
local PRODUCTS = {
  "bolt", "nut", "washer", "screw", "hinge", "bracket", "spring", "gear",
  "pulley", "lever", "Widget, large", "Widget, small", "cable", "clamp",
  "valve", "pipe", "flange", "gasket", "rivet", 'Sealant "pro"',
}

local function csv_field(text)
  if text:find(",", 1, true) or text:find('"', 1, true) then
    return '"' .. text:gsub('"', '""') .. '"'
  end
  return text
end

-- splits one CSV line into fields, undoing the quoting
local function parse_line(line)
  local fields, pos, len = {}, 1, #line
  while true do
    if line:sub(pos, pos) == '"' then
      local buf, i = {}, pos + 1
      while true do
        local q = line:find('"', i, true)
        if line:sub(q + 1, q + 1) == '"' then
          buf[#buf + 1] = line:sub(i, q)
          i = q + 2
        else
          buf[#buf + 1] = line:sub(i, q - 1)
          pos = q + 1
          break
        end
      end
      fields[#fields + 1] = table.concat(buf)
    else
      local comma = line:find(",", pos, true) or len + 1
      fields[#fields + 1] = line:sub(pos, comma - 1)
      pos = comma
    end
    if pos > len then break end
    pos = pos + 1
  end
  return fields
end

local parts = {"id,region,product,qty,price\n"}
for id = 1, 750000 do
  local region = REGIONS[rand(8) + 1]
  local product = PRODUCTS[rand(20) + 1]
  local qty = 1 + rand(20)
  local price = 1 + rand(99)
  parts[#parts + 1] = id .. "," .. region .. "," .. csv_field(product) .. "," .. qty .. "," .. price .. "\n"
end
local out = table.concat(parts)
local f = assert(io.open("sales.csv", "w"))
f:write(out)
f:close()
print("wrote " .. #out .. " characters")

local rows = {}
for line in io.lines("sales.csv") do rows[#rows + 1] = parse_line(line) end
local header = table.remove(rows, 1)
local quoted = {}
for i, h in ipairs(header) do quoted[i] = '"' .. h .. '"' end
print("header [" .. table.concat(quoted, " ") .. "] rows " .. #rows)

local by_region, by_product = {}, {}
for _, row in ipairs(rows) do
  local qty = tonumber(row[4])
  local revenue = qty * tonumber(row[5])
  local g = by_region[row[2]]
  if g then
    g[1] = g[1] + 1
    g[2] = g[2] + qty
    g[3] = g[3] + revenue
  else
    by_region[row[2]] = {1, qty, revenue}
  end
  by_product[row[3]] = revenue + (by_product[row[3]] or 0)
end

local names = {}
for region in pairs(by_region) do names[#names + 1] = region end
table.sort(names)
for _, region in ipairs(names) do
  local g = by_region[region]
  print(string.format("%-8s", region) .. " orders " .. g[1] .. " qty " .. g[2] .. " revenue " .. g[3])
end

local ranked = {}
for product, revenue in pairs(by_product) do ranked[#ranked + 1] = {product, revenue} end
table.sort(ranked, function(a, b)
  if a[2] == b[2] then return a[1] < b[1] end
  return a[2] > b[2]
end)
print("top products:")
for i = 1, 5 do print(ranked[i][1] .. " " .. ranked[i][2]) end
