# Integer loop: 10,000,000 iterations summing i * i mod 7 (i * i needs 64 bits).
# Inside a function so that the variables are locals, as in the other languages.
def main():
    t = 0
    for i in range(1, 10000001):
        t = t + i * i % 7
    print(t)

main()
