# String routines in a loop: range of a five-character window, toupper, first of a letter.
proc main {} {
    set s "the quick brown fox jumps over the lazy dog"
    set t 0
    for {set i 0} {$i < 300000} {incr i} {
        set k [expr {$i % 39}]
        set u [string toupper [string range $s $k [expr {$k + 4}]]]
        set t [expr {$t + [string first O $u] + 1}]
    }
    puts $t
}

main
