-- 3,000,000 calls of a small script function.
local function twice(n)
  return n + n
end

local t = 0
for i = 1, 3000000 do
  t = t + twice(i)
end
print(t)
