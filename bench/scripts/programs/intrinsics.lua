-- 3,000,000 intrinsic calls: abs and length, 1,500,000 of each.
local abs = math.abs
local s = 'benchmark'
local t = 0
for i = 1, 1500000 do
  t = t + abs(750000 - i) + #s
end
print(t)
