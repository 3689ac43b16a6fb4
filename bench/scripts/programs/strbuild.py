# String building: 200,000 pieces appended by s = s + x.
def main():
    s = ''
    x = 'x'
    for i in range(1, 200001):
        s = s + x
    print(len(s))

main()
