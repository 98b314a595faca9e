# Load time against lines, log-log: ours against the floor (read, decode, split, indentation),
# and the shown window's first layout and paint, which should not grow with the lines.
set terminal pngcairo size 800,560 font ",11"
set output "scaling.png"
set logscale xy
set grid
set key top left
set xlabel "lines"
set ylabel "time (ms)"
set title "Loading and showing an outline: listtree against the floor"
plot "scaling.dat" using 1:3 with linespoints lw 2 title "load, flat", \
     "scaling.dat" using 1:2 with linespoints dt 2 title "floor, flat", \
     "scaling.dat" using 1:5 with linespoints lw 2 title "load, balanced", \
     "scaling.dat" using 1:4 with linespoints dt 2 title "floor, balanced", \
     "scaling.dat" using 1:6 with linespoints lw 2 title "first paint, flat"
