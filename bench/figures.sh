# Sourced by the benchmarks' scripts: the awk functions that their figures come from, to put
# before an awk program of theirs.
figures_awk='
function median(values, count,    sorted, i, j, t) {
    for (i = 1; i <= count; i++) sorted[i] = values[i]
    for (i = 2; i <= count; i++)
        for (j = i; j > 1 && sorted[j - 1] > sorted[j]; j--) {
            t = sorted[j]; sorted[j] = sorted[j - 1]; sorted[j - 1] = t
        }
    return (count % 2) ? sorted[(count + 1) / 2] : (sorted[count / 2] + sorted[count / 2 + 1]) / 2
}
function range(values, count,    i, low, high) {
    low = high = values[1]
    for (i = 2; i <= count; i++) { if (values[i] < low) low = values[i]; if (values[i] > high) high = values[i] }
    return sprintf("%.2f-%.2f", low, high)
}
'
