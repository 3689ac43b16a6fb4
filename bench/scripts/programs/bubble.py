# Bubble sort of 3,000 array elements filled by a small congruential generator.
def main():
    n = 3000
    a = [0] * n
    x = 42
    for i in range(n):
        x = (x * 75 + 74) % 65537
        a[i] = x
    for i in range(n - 1, 0, -1):
        for j in range(i):
            if a[j] > a[j + 1]:
                a[j], a[j + 1] = a[j + 1], a[j]
    t = 0
    for i in range(n):
        t = t + a[i] * i
    print(t)

main()
