# 3,000,000 intrinsic calls: abs and len, 1,500,000 of each.
def main():
    s = 'benchmark'
    t = 0
    for i in range(1, 1500001):
        t = t + abs(750000 - i) + len(s)
    print(t)

main()
