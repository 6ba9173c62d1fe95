# fish completion for vorn. Installed into share/fish/vendor_completions.d.
# Positional arguments are paths, which fish offers by default.

function __vorn_no_json_input
    not __fish_seen_argument -l json-input
end

# What reads the file system has no place beside either input.
function __vorn_no_input
    not __fish_seen_argument -l json-input -l ncdu-input
end

# --column-width takes two numbers; the second one is not a path either.
function __vorn_second_column_width
    set --local tokens (commandline -opc)
    test (count $tokens) -ge 2; and test "$tokens[-2]" = --column-width
end

complete -c vorn -s h -d 'Print a short help and exit'
complete -c vorn -l help -d 'Print the long help and exit'
complete -c vorn -s V -l version -d 'Print the version and exit'
complete -c vorn -l json-input -d 'Read JSON data from stdin'
complete -c vorn -l json-output -d 'Print JSON data instead of an ASCII chart'
complete -c vorn -n __vorn_no_input -l ncdu-input -d 'Read an ncdu JSON export from stdin'
complete -c vorn -n 'not __fish_seen_argument -l json-input -l ncdu-input -l json-output -l max-rows -l min-size' -l ncdu-output -d 'Print the tree as an ncdu JSON export instead of an ASCII chart'
complete -c vorn -s b -l bytes-format -x -d 'How to display the numbers of bytes' -a "
    plain\t'Display plain number of bytes without units'
    metric\t'Use metric scale, i.e. 1K = 1000B, 1M = 1000K, and so on'
    binary\t'Use binary scale, i.e. 1K = 1024B, 1M = 1024K, and so on'"
complete -c vorn -n __vorn_no_json_input -s H -l deduplicate-hardlinks -d 'Detect and subtract the sizes of hardlinks from their parent directory totals'
complete -c vorn -n __vorn_no_json_input -l detect-links -d 'Detect and subtract the sizes of hardlinks from their parent directory totals'
complete -c vorn -n __vorn_no_json_input -l dedupe-links -d 'Detect and subtract the sizes of hardlinks from their parent directory totals'
complete -c vorn -n __vorn_no_input -s x -l one-file-system -d 'Skip directories on different filesystems'
complete -c vorn -n __vorn_no_input -l exclude -x -d 'Leave out entries whose path matches the shell wildcard pattern'
complete -c vorn -n __vorn_no_input -s X -l exclude-from -r -F -d 'Leave out entries that match a pattern of the file, one per line'
complete -c vorn -n __vorn_no_input -l exclude-caches -d 'Leave out directories that hold a CACHEDIR.TAG cache tag'
complete -c vorn -n __vorn_no_input -l exclude-hidden -d 'Leave out entries whose names begin with a dot'
complete -c vorn -l top-down -d 'Print the tree top-down instead of bottom-up'
complete -c vorn -l align-right -d 'Set the root of the bars to the right'
complete -c vorn -n __vorn_no_json_input -s q -l quantity -x -d 'Aspect of the files/directories to be measured' -a "
    apparent-size\t'Measure apparent sizes'
    block-size\t'Measure block sizes (block-count * 512B)'
    block-count\t'Count numbers of blocks'
    item-count\t'Count files and directories, each directory with what it holds'"
complete -c vorn -s d -l max-depth -x -d 'Maximum depth to display the data ("inf" or a positive integer)' -a "inf\t'No limit'"
complete -c vorn -l depth -x -d 'Maximum depth to display the data ("inf" or a positive integer)' -a "inf\t'No limit'"
complete -c vorn -s w -l total-width -x -d 'Width of the visualization'
complete -c vorn -l width -x -d 'Width of the visualization'
complete -c vorn -l column-width -x -d 'Maximum widths of the tree column and width of the bar column (TREE_WIDTH BAR_WIDTH)'
complete -c vorn -n __vorn_second_column_width -f
complete -c vorn -s m -l min-ratio -x -d 'Minimal size proportion required to appear'
complete -c vorn -l no-sort -d 'Do not sort the branches in the tree'
complete -c vorn -s s -l silent-errors -d 'Prevent filesystem error messages from appearing in stderr'
complete -c vorn -l no-errors -d 'Prevent filesystem error messages from appearing in stderr'
complete -c vorn -s p -l progress -d 'Report progress being made at the expense of performance'
complete -c vorn -l threads -x -d 'Set the maximum number of threads to spawn ("auto", "max", or a positive integer)' -a "
    auto\t'One per processor, or 1 when a path lies on a rotating disk'
    max\t'One per processor'
    (nproc 2>/dev/null)\t'Number of processors'"
complete -c vorn -n __vorn_no_json_input -l omit-json-shared-details -d 'Do not output .shared.details in the JSON output'
complete -c vorn -n __vorn_no_json_input -l omit-json-shared-summary -d 'Do not output .shared.summary in the JSON output'
complete -c vorn -n 'not __fish_seen_argument -l json-output -l ncdu-output' -l html-output -d 'Print a self-contained HTML page with a zoomable treemap instead of an ASCII chart'
complete -c vorn -l color -x -d 'When to colour names (as ls does), bars and shares' -a "
    auto\t'Colour when standard output is a terminal and NO_COLOR is not set'
    always\t'Colour whatever standard output is'
    never\t'Never colour'"
complete -c vorn -s n -l max-rows -x -d 'Show at most N entries, the largest, the root among them'
complete -c vorn -l min-size -x -d 'Hide entries smaller than SIZE (4096, 10M, 1.5G)'
complete -c vorn -l no-config -d 'Do not read default options from the config file'
complete -c vorn -l print-config -d 'Print which config file is read and the options it gives, then exit'
