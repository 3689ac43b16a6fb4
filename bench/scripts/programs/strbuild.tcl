# String building: 200,000 pieces appended by s = s + x (a new value, not append).
proc main {} {
    set s ""
    set x "x"
    for {set i 1} {$i <= 200000} {incr i} {
        set s $s$x
    }
    puts [string length $s]
}

main
