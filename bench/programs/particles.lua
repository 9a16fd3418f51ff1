local WIDTH, HEIGHT = 1000, 800
local seed = 7

local function rand(n)
  seed = (seed * 1021 + 12345) % 1048576
  return (seed >> 4) % n
end

local Particle = {}
Particle.__index = Particle

function Particle.new(x, y, vx, vy, mass)
  return setmetatable({x = x, y = y, vx = vx, vy = vy, mass = mass, bounces = 0}, Particle)
end

function Particle:move(w, h)
  self.vy = self.vy + 1
  self.x = self.x + self.vx
  self.y = self.y + self.vy
  if self.x < 0 then
    self.x = -self.x
    self.vx = -self.vx
    self.bounces = self.bounces + 1
  end
  if self.x >= w then
    self.x = (w - 1) * 2 - self.x
    self.vx = -self.vx
    self.bounces = self.bounces + 1
  end
  if self.y < 0 then
    self.y = -self.y
    self.vy = -self.vy
    self.bounces = self.bounces + 1
  end
  if self.y >= h then
    self.y = (h - 1) * 2 - self.y
    self.vy = -(self.vy * 9 // 10)
    self.bounces = self.bounces + 1
  end
end

function Particle:energy()
  return self.mass * (self.vx * self.vx + self.vy * self.vy)
end

local particles = {}
for i = 1, 4000 do
  local x = rand(WIDTH)
  local y = rand(HEIGHT)
  local vx = rand(21) - 10
  local vy = rand(21) - 10
  local mass = 1 + rand(5)
  particles[i] = Particle.new(x, y, vx, vy, mass)
end

local function total_energy()
  local sum = 0
  for _, p in ipairs(particles) do sum = sum + p:energy() end
  return sum
end

print("start energy " .. total_energy())
for step = 1, 150 do
  for _, p in ipairs(particles) do p:move(WIDTH, HEIGHT) end
  if step % 25 == 0 then
    print("step " .. step .. " energy " .. total_energy())
  end
end

local sx, sy, hits = 0, 0, 0
for _, p in ipairs(particles) do
  sx = sx + p.x
  sy = sy + p.y
  hits = hits + p.bounces
end
print("sum x " .. sx .. " sum y " .. sy .. " bounces " .. hits)
