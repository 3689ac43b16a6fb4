-- Bubble sort of 3,000 array elements filled by a small congruential generator.
-- Lua arrays start at 1; the weighted sum uses the 0-based position like the others.
local n = 3000
local a = {}
local x = 42
for i = 1, n do
  x = (x * 75 + 74) % 65537
  a[i] = x
end
for i = n, 2, -1 do
  for j = 1, i - 1 do
    if a[j] > a[j + 1] then
      a[j], a[j + 1] = a[j + 1], a[j]
    end
  end
end
local t = 0
for i = 1, n do
  t = t + a[i] * (i - 1)
end
print(t)
