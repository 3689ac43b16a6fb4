# 3,000,000 intrinsic calls: abs and string length, 1,500,000 of each.
proc main {} {
    set s "benchmark"
    set t 0
    for {set i 1} {$i <= 1500000} {incr i} {
        set t [expr {$t + abs(750000 - $i) + [string length $s]}]
    }
    puts $t
}

main
