-- String building: 200,000 pieces appended by s = s .. x.
local s = ''
local x = 'x'
for i = 1, 200000 do
  s = s .. x
end
print(#s)
