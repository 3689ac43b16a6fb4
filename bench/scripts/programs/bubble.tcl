# Bubble sort of 3,000 array elements (a list) filled by a small congruential generator.
proc main {} {
    set n 3000
    set a {}
    set x 42
    for {set i 0} {$i < $n} {incr i} {
        set x [expr {($x * 75 + 74) % 65537}]
        lappend a $x
    }
    for {set i [expr {$n - 1}]} {$i >= 1} {incr i -1} {
        for {set j 0} {$j < $i} {incr j} {
            set k [expr {$j + 1}]
            set u [lindex $a $j]
            set v [lindex $a $k]
            if {$u > $v} {
                lset a $j $v
                lset a $k $u
            }
        }
    }
    set t 0
    for {set i 0} {$i < $n} {incr i} {
        set t [expr {$t + [lindex $a $i] * $i}]
    }
    puts $t
}

main
