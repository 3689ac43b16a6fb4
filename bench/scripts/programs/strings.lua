-- String routines in a loop: sub a five-character window, upper it, find a letter.
local sub, upper, find = string.sub, string.upper, string.find
local s = 'the quick brown fox jumps over the lazy dog'
local t = 0
for i = 0, 299999 do
  local k = i % 39 + 1
  local u = upper(sub(s, k, k + 4))
  t = t + (find(u, 'O', 1, true) or 0)
end
print(t)
