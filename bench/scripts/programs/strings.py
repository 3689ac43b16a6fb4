# String routines in a loop: slice a five-character window, upper it, find a letter.
def main():
    s = 'the quick brown fox jumps over the lazy dog'
    t = 0
    for i in range(300000):
        k = i % 39
        u = s[k:k + 5].upper()
        t = t + u.find('O') + 1
    print(t)

main()
