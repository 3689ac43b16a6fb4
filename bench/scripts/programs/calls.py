# 3,000,000 calls of a small script function.
def twice(n):
    return n + n

def main():
    t = 0
    for i in range(1, 3000001):
        t = t + twice(i)
    print(t)

main()
