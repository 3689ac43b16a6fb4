# Integer loop: 10,000,000 iterations summing i * i mod 7 (i * i needs 64 bits).
# Inside a proc so that the loop is byte-compiled, as Tcl code is in practice.
proc main {} {
    set t 0
    for {set i 1} {$i <= 10000000} {incr i} {
        set t [expr {$t + $i * $i % 7}]
    }
    puts $t
}

main
