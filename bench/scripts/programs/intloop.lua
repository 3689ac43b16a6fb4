-- Integer loop: 10,000,000 iterations summing i * i mod 7 (i * i needs 64 bits).
local t = 0
for i = 1, 10000000 do
  t = t + i * i % 7
end
print(t)
