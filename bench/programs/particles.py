WIDTH = 1000
HEIGHT = 800
seed = 7


def rand(n):
    global seed
    seed = (seed * 1021 + 12345) % 1048576
    return (seed >> 4) % n


class Particle:
    def __init__(self, x, y, vx, vy, mass):
        self.x = x
        self.y = y
        self.vx = vx
        self.vy = vy
        self.mass = mass
        self.bounces = 0

    def move(self, w, h):
        self.vy += 1
        self.x += self.vx
        self.y += self.vy
        if self.x < 0:
            self.x = -self.x
            self.vx = -self.vx
            self.bounces += 1
        if self.x >= w:
            self.x = (w - 1) * 2 - self.x
            self.vx = -self.vx
            self.bounces += 1
        if self.y < 0:
            self.y = -self.y
            self.vy = -self.vy
            self.bounces += 1
        if self.y >= h:
            self.y = (h - 1) * 2 - self.y
            self.vy = -int(self.vy * 9 / 10)
            self.bounces += 1

    def energy(self):
        return self.mass * (self.vx * self.vx + self.vy * self.vy)


particles = []
for _ in range(4000):
    x = rand(WIDTH)
    y = rand(HEIGHT)
    vx = rand(21) - 10
    vy = rand(21) - 10
    mass = 1 + rand(5)
    particles.append(Particle(x, y, vx, vy, mass))


def total_energy():
    return sum(p.energy() for p in particles)


print("start energy", total_energy())
for step in range(1, 151):
    for p in particles:
        p.move(WIDTH, HEIGHT)
    if step % 25 == 0:
        print("step", step, "energy", total_energy())

sx = sum(p.x for p in particles)
sy = sum(p.y for p in particles)
hits = sum(p.bounces for p in particles)
print("sum x", sx, "sum y", sy, "bounces", hits)
