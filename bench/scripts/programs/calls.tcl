# 3,000,000 calls of a small script function.
proc twice {n} {
    return [expr {$n + $n}]
}

proc main {} {
    set t 0
    for {set i 1} {$i <= 3000000} {incr i} {
        set t [expr {$t + [twice $i]}]
    }
    puts $t
}

main
