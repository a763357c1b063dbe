#!/bin/bash
# The performance figures measured side by side with the tool a user would pick instead, on one machine in one
# run: each pair alternates in every repetition, so a busy machine slows both alike; medians of RUNS, with the
# load average before and after. Scratch files go to $TMPDIR (a RAM disk keeps the disk out of the figures).
#   bench/perf_ratios.sh BUILD_DIR [RUNS]
set -euo pipefail

median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
# The ratio of each pair of interleaved medians (below), one line a pair: "label|ours|peer", each a benchmark's
# name as it prints it less "_median"; a pair with either figure missing prints nothing.
pair_ratios() {  # medians "label|ours|peer"...
    local medians=$1
    shift
    printf "%s\n" "$@" | awk -F'|' -v medians="$medians" '
        function ms(v, unit) { return unit == "s" ? v * 1000 : unit == "us" ? v / 1000 : unit == "ns" ? v / 1e6 : v + 0 }
        BEGIN {
            n = split(medians, line, "\n")
            for (i = 1; i <= n; ++i) {
                if (split(line[i], f, " ") < 3) continue
                name = f[1]; sub(/_median$/, "", name)
                t[name] = ms(f[2], f[3])
            }
        }
        ($2 in t) && ($3 in t) && t[$3] > 0 { printf "%s: %.1f ms against %.1f ms: %.3gx\n", $1, t[$2], t[$3], t[$2] / t[$3] }'
}
# Start-up: wall time and CPU seconds from the start of each process to its first frame, against CloudCompare,
# quiet and beside stress-ng (bench/first_frame_ratios.sh), alternating on one private Xvfb.
startup() {  # build work runs
    "$(dirname "${BASH_SOURCE[0]}")/first_frame_ratios.sh" "$1" "$2" "$3"
}
# The start-up pair runs inside xvfb-run, which is a /bin/sh script and passes no shell functions on: the script
# runs itself there with a mode of its own.
if [ "${1:-}" = "--startup" ]; then
    startup "$2" "$3" "$4"
    exit
fi
self=$(realpath "${BASH_SOURCE[0]}")
build=$(realpath "$1")
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# The shared sample files sit beside the checkout (or a worktree's checkout); the idle figure with a cloud needs them.
for dir in "${ZELT_FIXTURES:-}" "$source_dir/../shared/fixtures" "$source_dir/../../shared/fixtures"; do
    if [ -n "$dir" ] && [ -d "$dir" ]; then export ZELT_FIXTURES=$(realpath "$dir"); break; fi
done
runs=${2:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tmp=${TMPDIR:-/tmp}
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"

# Each timed run starts with nothing left to write back: the run before wrote gigabytes (the 100 M octree), and
# flushing them would otherwise land in the next run's time.
wall() {  # command... -> wall seconds on stdout
    sync
    /usr/bin/time -f "%e" -o "$work/t" "$@" > /dev/null 2>> "$work/log"
    cat "$work/t"
}

# The octree build of the cloud benchmark's 20 M- and 100 M-point LASes (made by it on first use), in memory and
# with the smallest budget, beside cat reading the same file from the page cache; peak resident memory from
# /usr/bin/time.
wallmem() {  # command... -> wall seconds on stdout; "$work/t" holds them and the peak resident KiB
    sync
    /usr/bin/time -f "%e %M" -o "$work/t" "$@" > /dev/null 2>> "$work/log"
    cut -d' ' -f1 "$work/t"
}
tool=$build/tests/tools/zelt_cloudtool
# The peer converter, where PDAL is installed: its translation of the same LAS to COPC, alternated with ours.
pdal=0
command -v pdal > /dev/null && pdal=1
for m in 20 100; do
    las=$tmp/zelt_cloud_bench_${m}m.las
    [ -f "$las" ] || "$build/bench/zelt_cloud_bench" --benchmark_filter="BM_OctreeBuild/Mpoints:$m/budgetMiB:256" > /dev/null
    for ((i = 1; i <= runs; ++i)); do
        # Every build writes a new folder (a build over the last one's files frees their blocks first, which
        # cat has no counterpart of); the last 20 M one stays for the pack figures below.
        rm -rf "$work/mem$m.octree"
        wall cat "$las" >> "$work/cat$m"
        wallmem "$tool" build "$las" "$work/mem$m.octree" >> "$work/mem$m"
        cut -d' ' -f2 "$work/t" >> "$work/memkb$m"
        wall cat "$las" >> "$work/cat$m"
        wallmem "$tool" build "$las" "$work/spill$m.octree" --budget 268435456 >> "$work/spill$m"
        cut -d' ' -f2 "$work/t" >> "$work/spillkb$m"
        rm -rf "$work/spill$m.octree"; [ "$m" = 20 ] || rm -rf "$work/mem$m.octree"
        if ((pdal)); then
            wall cat "$las" >> "$work/cat$m"
            wall pdal translate "$las" "$work/pdal$m.copc.laz" >> "$work/pdal$m"
            rm -f "$work/pdal$m.copc.laz"
        fi
    done
    cat_s=$(median < "$work/cat$m"); mem_s=$(median < "$work/mem$m"); spill_s=$(median < "$work/spill$m")
    mem_kb=$(median < "$work/memkb$m"); spill_kb=$(median < "$work/spillkb$m")
    awk -v c="$cat_s" -v m="$mem_s" -v s="$spill_s" -v n="${m}000000" -v mk="$mem_kb" -v sk="$spill_kb" 'BEGIN {
        printf "octree build %d M in memory: %.2f s, %.1f M points/s (%.1fx cat %.2f s), peak %.0f MiB\n", n / 1e6, m, n / m / 1e6, m / c, c, mk / 1024
        printf "octree build %d M, 256 MB budget: %.2f s, %.1f M points/s (%.1fx cat), peak %.0f MiB (%.2fx the budget)\n", n / 1e6, s, n / s / 1e6, s / c, sk / 1024, sk / 1024 / 256
    }'
    if ((pdal)); then
        awk -v p="$(median < "$work/pdal$m")" -v m="$mem_s" -v s="$spill_s" -v n="${m}000000" 'BEGIN {
            printf "  pdal translate to COPC of the same LAS: %.2f s, %.1f M points/s: ours %.2fx in memory, %.2fx with the budget\n", p, n / p / 1e6, m / p, s / p }'
    else
        echo "  no peer converter here (pdal is not installed, nor in this machine's package sources): beside its limit alone, reading the file (cat above)"
    fi
done
awk -v a="$(median < "$work/spill100")" -v b="$(median < "$work/spill20")" -v c="$(median < "$work/mem100")" -v d="$(median < "$work/mem20")" \
    'BEGIN { printf "octree build 100 M / 20 M time: %.2f with the budget, %.2f in memory\n", a / b, c / d }'
# The peak of one build with the smallest budget (256 MiB) beside the budget, once (it barely varies): 5 and 10 M
# points held in memory, 20 M past the budget.
"$build/bench/zelt_cloud_bench" --benchmark_filter='BM_OctreeBuildPeak' 2>/dev/null | grep -E "^BM_" || true

# Pack write and whole-pack read of that octree against zstd -3 -T0 and zstd -d on the same files.
files=("$work/mem20.octree"/*)
tool=$build/tests/tools/zelt_packtool
for ((i = 1; i <= runs; ++i)); do
    rm -rf "$work/p.zelta" "$work/z" "$work/un" "$work/zd" && mkdir -p "$work/z" "$work/zd"
    wall "$tool" pack "$work/mem20.octree" "$work/p.zelta" >> "$work/pw"
    wall zstd -q -3 -T0 -f "${files[@]}" --output-dir-flat "$work/z" >> "$work/zw"
    wall "$tool" unpack "$work/p.zelta" mem20.octree "$work/un" >> "$work/pr"
    # zstd decodes one file on one thread: one zstd per file, as many at once as the pack read uses threads.
    wall bash -c 'printf "%s\0" "$1"/z/*.zst | xargs -0 -P "$(nproc)" -n 1 zstd -q -d -f --output-dir-flat "$1/zd"' _ "$work" >> "$work/zr"
done
pw=$(median < "$work/pw"); zw=$(median < "$work/zw"); pr=$(median < "$work/pr"); zr=$(median < "$work/zr")
awk -v a="$pw" -v b="$zw" -v c="$pr" -v d="$zr" 'BEGIN {
    printf "pack write %.2f s against zstd -3 -T0 %.2f s: %.2fx\n", a, b, a / b
    printf "pack read  %.2f s against zstd -d, one per file on every core, %.2f s: %.2fx\n", c, d, c / d }'
echo "pack $(stat -c %s "$work/p.zelta") bytes, zstd $(du -cb "$work"/z/*.zst | tail -1 | cut -f1) bytes"

# In-process pairs, their repetitions interleaved: the project save of a 20 M-point project against zstd on
# the same bytes, and the DXF read of a 200k-entity drawing against ezdxf.
interleaved() {  # program, filter
    "$build/bench/$1" --benchmark_filter="$2" --benchmark_repetitions="$runs" \
        --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true 2>/dev/null |
        grep -E "_median" || true
}
saves=$(interleaved zelt_project_save_bench 'BM_SaveFresh|BM_ZstdCommandLine|BM_SaveInPlaceUnchanged|BM_SaveInPlaceJournal')
echo "$saves"
pair_ratios "$saves" "project save of 20 M points against zstd on the same bytes|BM_SaveFresh/iterations:3/real_time|BM_ZstdCommandLine/iterations:3/real_time"
dxf=$(interleaved zelt_dxf_bench 'BM_DxfRead200k|BM_EzdxfRead200k')
echo "$dxf"
pair_ratios "$dxf" "DXF read of 200k entities against ezdxf|BM_DxfRead200k|BM_EzdxfRead200k/iterations:1/manual_time"
ply=$(interleaved zelt_formats_bench 'BM_PlyBinaryConversion|BM_Open3dReadsTheSamePly')
echo "$ply"
pair_ratios "$ply" "binary PLY read against Open3D's of the same file|BM_PlyBinaryConversion/iterations:3|BM_Open3dReadsTheSamePly/iterations:3/manual_time"
# The Boolean modifier on two 32x16 and 64x32 spheres against CGAL's corefinement (union, difference,
# intersection), with the BSP's own share, and the clean-up's growth over 1k, 4k and 16k input triangles;
# decimation to a quarter and one clustering pass against Open3D's.
booleans=$(interleaved zelt_mesh_boolean_bench 'BM_(Boolean|BooleanBsp|CgalCorefinement)/[0-2]/(32|64)$')
echo "$booleans"
pairs=()
for n in 32 64; do
    for op in 0 1 2; do
        pairs+=("Boolean $(echo union difference intersection | cut -d' ' -f$((op + 1))) of ${n}x$((n / 2)) spheres against CGAL's corefinement|BM_Boolean/$op/$n|BM_CgalCorefinement/$op/$n")
    done
done
pair_ratios "$booleans" "${pairs[@]}"
interleaved zelt_mesh_boolean_bench 'BM_BooleanCleanup/0/(32|64|128)$'
# The union of spheres (1k, 4k, 16k triangles an operand), tori (the same) and cylinders of 1024 segments against
# CGAL's: the whole, the BSP's share and the rest (T-junctions and merges) beside CGAL's whole time, and the rest's
# growth over 1k to 16k triangles; cylinders whose caps share planes for ours alone.
unions=$(interleaved zelt_mesh_boolean_bench 'BM_(UnionOf|CgalUnionOf)/(0/(32|64|128)|1/(48|96|192)|2/1024|3/1024)$')
echo "$unions"
echo "$unions" | awk '
    function ms(v) { return v ~ /k$/ ? v * 1000 : v + 0 }
    { split($1, part, "/"); key = part[2] "/" part[3]; sub(/_median$/, "", key) }
    $1 ~ /^BM_CgalUnionOf/ { cgal[key] = $2 }
    $1 ~ /^BM_UnionOf/ {
        ours[key] = $2
        for (i = 1; i <= NF; ++i) {
            if ($i ~ /^bspMs=/) bsp[key] = ms(substr($i, 7))
            if ($i ~ /^restMs=/) rest[key] = ms(substr($i, 8))
            if ($i ~ /^triangles=/) tri[key] = substr($i, 11) * ($i ~ /k$/ ? 1000 : 1)
        }
    }
    END {
        name["0"] = "spheres"; name["1"] = "tori"; name["2"] = "cylinders"; name["3"] = "cylinders, caps in shared planes"
        n = split("0/32 0/64 0/128 1/48 1/96 1/192 2/1024 3/1024", order, " ")
        for (j = 1; j <= n; ++j) {
            k = order[j]; split(k, a, "/")
            if (!(k in ours)) continue
            printf "union of %s %s: %.1f ms, BSP %.0f%%, the rest %.1f ms", name[a[1]], a[2], ours[k], 100 * bsp[k] / (bsp[k] + rest[k]), rest[k]
            if (k in cgal) printf "; CGAL %.1f ms: %.2fx whole, %.2fx the rest", cgal[k], ours[k] / cgal[k], rest[k] / cgal[k]
            printf "\n"
        }
        split("0/32 0/128 1/48 1/192", g, " ")
        for (j = 1; j <= 4; j += 2)
            if ((g[j] in rest) && (g[j + 1] in rest))
                printf "union of %s, %s to %s: the rest grows n^%.2f, the BSP n^%.2f, CGAL n^%.2f\n", name[substr(g[j], 1, 1)], g[j], g[j + 1],
                    log(rest[g[j + 1]] / rest[g[j]]) / log(tri[g[j + 1]] / tri[g[j]]), log(bsp[g[j + 1]] / bsp[g[j]]) / log(tri[g[j + 1]] / tri[g[j]]),
                    log(cgal[g[j + 1]] / cgal[g[j]]) / log(tri[g[j + 1]] / tri[g[j]])
    }'
# The whole kernel, each operation on 128x64 spheres, 96x24 and 192x48 tori and cylinders of 1024 segments,
# against CGAL's corefinement: wall and CPU ratios, the results' faces and vertices side by side and our result's
# digest; then the union's growth over 1k, 4k, 16k and 64k triangles an operand (least squares over the four),
# ours beside CGAL's.
kernel=$(interleaved zelt_mesh_boolean_bench 'BM_(BooleanOf|CgalBooleanOf)/')
echo "$kernel"
echo "$kernel" | awk '
    function ms(v, unit) { return unit == "s" ? v * 1000 : unit == "us" ? v / 1000 : unit == "ns" ? v / 1e6 : v + 0 }
    function count(v) { return v ~ /M$/ ? v * 1e6 : v ~ /k$/ ? v * 1000 : v + 0 }
    {
        split($1, part, "/"); key = part[2] "/" part[3] "/" part[4]; sub(/_median$/, "", key)
        side = $1 ~ /^BM_CgalBooleanOf/ ? "cgal" : "ours"
        wall[side, key] = ms($2, $3); cpu[side, key] = ms($4, $5)
        for (i = 6; i <= NF; ++i) {
            if ($i ~ /^faces=/) faces[side, key] = count(substr($i, 7))
            if ($i ~ /^verts=/) verts[side, key] = count(substr($i, 7))
            if ($i ~ /^triangles=/) tri[key] = count(substr($i, 11))
            if ($i ~ /^digest=/) digest[key] = substr($i, 8)
        }
    }
    function slope(side, keys,    n, k, i, x, y, sx, sy, sxx, sxy) {
        n = split(keys, k, " ")
        for (i = 1; i <= n; ++i) {
            if (!((side, k[i]) in wall) || !(k[i] in tri)) return "-"
            x = log(tri[k[i]]); y = log(wall[side, k[i]])
            sx += x; sy += y; sxx += x * x; sxy += x * y
        }
        return sprintf("%.2f", (n * sxy - sx * sy) / (n * sxx - sx * sx))
    }
    END {
        op[0] = "union"; op[1] = "difference"; op[2] = "intersection"
        name["0/128"] = "128x64 spheres"; name["1/96"] = "96x24 tori"; name["1/192"] = "192x48 tori"; name["2/1024"] = "cylinders of 1024 segments"
        split("0/128 1/96 1/192 2/1024", shapes, " ")
        for (o = 0; o < 3; ++o)
            for (j = 1; j <= 4; ++j) {
                k = o "/" shapes[j]
                if (!(("ours", k) in wall) || !(("cgal", k) in wall)) continue
                printf "%s of %s against CGAL'"'"'s corefinement: %.1f ms against %.1f ms: %.2fx wall, %.2fx CPU; faces %d against %d, vertices %d against %d; digest %s\n",
                    op[o], name[shapes[j]], wall["ours", k], wall["cgal", k], wall["ours", k] / wall["cgal", k], cpu["ours", k] / cpu["cgal", k],
                    faces["ours", k], faces["cgal", k], verts["ours", k], verts["cgal", k], digest[k]
            }
        printf "union of spheres, 1k to 64k triangles an operand: ours grows n^%s, CGAL n^%s\n", slope("ours", "0/0/32 0/0/64 0/0/128 0/0/256"), slope("cgal", "0/0/32 0/0/64 0/0/128 0/0/256")
        printf "union of tori, 1k to 64k triangles an operand: ours grows n^%s, CGAL n^%s\n", slope("ours", "0/1/48 0/1/96 0/1/192 0/1/384"), slope("cgal", "0/1/48 0/1/96 0/1/192 0/1/384")
    }'
# Open3D's figure is timed by hand, three iterations: its name ends in "/iterations:3/manual_time".
decimation=$(interleaved zelt_mesh_decimate_bench 'BM_(OursDecimateSphere|OursClusterPassSphere|Open3dVertexClusteringSphere)/(64|181)(/iterations:3/manual_time)?$')
echo "$decimation"
pairs=()
for n in 64 181; do
    pairs+=("decimation of sphere $n to a quarter against Open3D's vertex clustering|BM_OursDecimateSphere/$n|BM_Open3dVertexClusteringSphere/$n/iterations:3/manual_time"
        "one clustering pass of sphere $n against Open3D's vertex clustering|BM_OursClusterPassSphere/$n|BM_Open3dVertexClusteringSphere/$n/iterations:3/manual_time")
done
pair_ratios "$decimation" "${pairs[@]}"
# An object mesh with its drawing in bytes a face: a 3 M-face OBJ import beside Open3D's read_triangle_mesh and
# "assimp info" on the same file (wall, and the resident peak a face), its held bytes beyond the published line
# records split, and the flat-face join alone at 1.5 M and 3 M faces; then, once (the figures do not vary), the
# result of a cube under 19 mirrors (3.1 M faces).
objImport=$(interleaved zelt_app_mesh_memory_bench 'BM_(ObjImportMemory|Open3dObjRead|AssimpObjRead|MergeCoplanarRegions)')
echo "$objImport"
echo "$objImport" | awk '
    function field(name,   i, v) {
        for (i = 1; i <= NF; ++i) if (index($i, name "=") == 1) {
            v = substr($i, length(name) + 2)
            return v ~ /k$/ ? v * 1000 : v ~ /M$/ ? v * 1e6 : v + 0
        }
        return 0
    }
    $1 ~ /^BM_ObjImportMemory/ { ours = field("import_ms"); faults = field("import_page_faults"); peak = field("peak_B_a_face"); held = field("held_B_a_face")
        undo = field("undo_B_a_face"); drawing = field("drawing_B_a_face"); faces = field("faces_B_a_face"); other = field("other_B_a_face")
        indexes = field("index_B_a_face"); selection = field("selection_B_a_face") }
    $1 ~ /^BM_Open3dObjRead/ { open3d = $2; open3dPeak = field("peak_B_a_face") }
    $1 ~ /^BM_AssimpObjRead/ { assimp = $2; assimpPeak = field("peak_B_a_face") }
    $1 ~ /^BM_MergeCoplanarRegions\/rows:750/ { join1 = $2 }
    $1 ~ /^BM_MergeCoplanarRegions\/rows:1500/ { join3 = $2 }
    END {
        if (ours == "" || ours == 0) exit
        printf "3 M-face OBJ import: %.0f ms", ours
        if (assimp > 0) printf ", %.2fx assimp info (%.0f ms)", ours / assimp, assimp
        if (open3d > 0) printf ", %.2fx Open3D (%.0f ms)", ours / open3d, open3d
        if (faults > 0) printf ", %.0fk page faults", faults / 1000
        printf "; peak %.0f B a face, held %.0f + %.0f", peak, held, peak - held
        if (assimpPeak > 0) printf ", assimp %.0f", assimpPeak
        if (open3dPeak > 0) printf ", Open3D %.0f", open3dPeak
        printf "; held beyond the line records: undo %.0f, drawing %.0f, faces %.0f, other %.0f (id indexes %.0f, line selection %.0f, the rest %.0f)", undo, drawing, faces, other - undo, indexes, selection, other - undo - indexes - selection
        if (join1 > 0) printf "; the flat-face join %.0f ms at 3 M, %.2fx its 1.5 M", join3, join3 / join1
        printf "\n"
    }'
"$build/bench/zelt_app_mesh_memory_bench" --benchmark_filter=BM_MirrorStackMemory 2>/dev/null | grep -E "^BM_" || true
# Contours at 1 m over 1024^2 and 4096^2 height grids, exact, with each point moved off its cell centre and (1024^2)
# on the cell centres with holes, against gdal_contour on the exact grid writing GeoJSON and keeping its lines in
# memory.
contours=$(interleaved zelt_contour_engine_bench 'BM_(ContourEngine|ContourEngineOffCentre|ContourEngineHoles|GdalContour|GdalContourMemory)/(1024|4096)/')
echo "$contours"
echo "$contours" | awk '
    { split($1, part, "/"); key = part[1] "/" part[2] }
    { ms[key] = $2; if ($(NF - 1) == "result") result[key] = $NF }
    END {
        for (n = 1024; n <= 4096; n *= 4) {
            peer = ms["BM_GdalContourMemory/" n]
            if (peer == "") continue
            printf "contours %d^2 (gdal_contour -f Memory %.1f ms): exact grid %.2fx (result %s)", n, peer, ms["BM_ContourEngine/" n] / peer, result["BM_ContourEngine/" n]
            if (("BM_ContourEngineOffCentre/" n) in ms) printf ", off the grid %.2fx (result %s)", ms["BM_ContourEngineOffCentre/" n] / peer, result["BM_ContourEngineOffCentre/" n]
            if (("BM_ContourEngineHoles/" n) in ms) printf ", with holes %.2fx (result %s)", ms["BM_ContourEngineHoles/" n] / peer, result["BM_ContourEngineHoles/" n]
            printf "\n"
        }
    }'
# Height grid then contours on autzen_trim.las tiled to 3.96 M points against gdal_grid then gdal_contour on the
# same points and spacing (in memory and writing GeoJSON): wall and CPU, and the contours' peak beside their result.
autzen=$(interleaved zelt_contour_engine_bench 'BM_(HeightGridContoursAutzen|GdalGridContourAutzen/[01])/')
echo "$autzen"
echo "$autzen" | awk '
    function field(name,   i) { for (i = 1; i <= NF; ++i) if (index($i, name "=") == 1) return substr($i, length(name) + 2) + 0; return 0 }
    $1 ~ /^BM_HeightGridContoursAutzen/ { ours = $2; oursCpu = field("cpu_s") * 1000; peak = field("contour_peak_MB"); result = field("result_MB"); digest = $NF }
    $1 ~ /^BM_GdalGridContourAutzen\/0/ { memory = $2; memoryCpu = field("cpu_s") * 1000 }
    $1 ~ /^BM_GdalGridContourAutzen\/1/ { geojson = $2 }
    END {
        if (ours == "" || memory == "") exit
        printf "height grid + contours on autzen x36: %.0f ms, %.2fx gdal_grid + gdal_contour GeoJSON, %.2fx -f Memory, CPU %.2fx; contours peak %.1f MB, %.2fx their result; result %s\n",
            ours, ours / geojson, ours / memory, oursCpu / memoryCpu, peak, peak / result, digest
    }'
# The contouring step alone on that height grid (made before the timing, the same polylines and digest as the row
# above) against gdal_contour -f Memory on the grid written beforehand as a raster of its cells: wall and CPU, and
# beside gdal_contour's contour phase alone (its run less its start on a 2 x 2 raster).
grid=$(interleaved zelt_contour_engine_bench 'BM_(ContoursOnAutzenGrid|GdalContourOnAutzenGrid)/')
echo "$grid"
echo "$grid" | awk '
    function field(name,   i) { for (i = 1; i <= NF; ++i) if (index($i, name "=") == 1) return substr($i, length(name) + 2) + 0; return 0 }
    $1 ~ /^BM_ContoursOnAutzenGrid/ { ours = $2; oursCpu = field("cpu_s"); digest = $NF }
    $1 ~ /^BM_GdalContourOnAutzenGrid/ { peer = $2; peerCpu = field("cpu_s"); phase = field("contour_s") * 1000 }
    END {
        if (ours == "" || peer == "") exit
        printf "contours on the autzen x36 height grid: %.0f ms, %.2fx gdal_contour -f Memory on it (%.0f ms)", ours, ours / peer, peer
        if (phase > 0) printf ", %.2fx its contour phase alone (%.0f ms)", ours / phase, phase
        printf ", CPU %.2fx; result %s\n", oursCpu / peerCpu, digest
    }'
# The plane triangulation of 4 M points against CGAL's Delaunay_triangulation_2, random and on a grid.
delaunay=$(interleaved zelt_delaunay_bench '(ZeltDelaunay|CgalDelaunay)/4000000/[01]$')
echo "$delaunay"
pair_ratios "$delaunay" "plane triangulation of 4 M random points against CGAL's|ZeltDelaunay/4000000/0|CgalDelaunay/4000000/0" \
    "plane triangulation of 4 M points on a grid against CGAL's|ZeltDelaunay/4000000/1|CgalDelaunay/4000000/1"
# Compute normals within the search radius against Open3D's estimate_normals with a radius search of the same r.
normals=$(interleaved zelt_normals_bench 'BM_ComputeNormalsWithinRadius|BM_Open3dEstimateNormalsRadius')
echo "$normals"
pairs=()
for n in 1 4 10; do
    pairs+=("normals of $n M points within the radius against Open3D's|BM_ComputeNormalsWithinRadius/Mpoints:$n/real_time|BM_Open3dEstimateNormalsRadius/Mpoints:$n/manual_time")
done
pair_ratios "$normals" "${pairs[@]}"

# The window figures need a display: a private Xvfb and automation folder, as the window tests use. Beside the
# landing rows: the longest frame gap while a new cloud (a named cube, or the height grid of a 20 M-point survey)
# lands and the project is saved after it.
if command -v xvfb-run > /dev/null; then
    mkdir -p /tmp/zelta-0 && chmod 700 /tmp/zelta-0
    unshare -m --propagation private bash -c 'mount -t tmpfs -o mode=0700 none /tmp/zelta-0 &&
        xvfb-run -a -s "-screen 0 1600x900x24" "$0/bench/zelt_app_idle_bench" 2>/dev/null | grep BM_ ;
        xvfb-run -a -s "-screen 0 1600x900x24" "$0/bench/zelt_cloud_bench" --benchmark_filter=BM_StartToFirstFrame 2>/dev/null | grep BM_ ;
        xvfb-run -a -s "-screen 0 1600x900x24" "$0/bench/zelt_app_landing_frame_bench" 2>/dev/null | grep BM_ ;
        xvfb-run -a -s "-screen 0 1600x900x24" "$0/bench/zelt_app_save_landing_bench" 2>/dev/null | grep BM_' "$build" || true
fi
if command -v xvfb-run > /dev/null && command -v CloudCompare > /dev/null && command -v xdotool > /dev/null; then
    mkdir -p /tmp/zelta-0 && chmod 700 /tmp/zelta-0
    unshare -m --propagation private bash -c 'mount -t tmpfs -o mode=0700 none /tmp/zelta-0 &&
        xvfb-run -a -s "-screen 0 1600x900x24" "$0" --startup "$1" "$2" "$3"' "$self" "$build" "$work" "$runs" || true
fi
# The open of the cloud benchmark's 20 M-point LAS at the default settings, first (its octree built) and second,
# against CloudCompare's load of the same points as binary PLY: wall and CPU to the whole picture and the peak
# resident memory beside the point records (bench/first_open_ratios.sh, in a session of its own).
if command -v Xvfb > /dev/null && command -v CloudCompare > /dev/null; then
    bash "$source_dir/tests/support/private_session.sh" bash "$source_dir/bench/first_open_ratios.sh" "$build" "$work/first_open" 3 \
        > "$work/fo_generated" 2>&1 || true
    cat "$work/fo_generated"
fi
# The first open of a real 20 M-point LAS, autzen_trim.las tiled by bench/tile_las.py (its records, coordinate
# system and density), beside the generated LAS of the same count: the octree build alone as a first open makes
# it (its points kept for the load), alternated, with its peak and a digest of the folder it wrote; then each
# file's first open in zelt_app (bench/first_open_ratios.sh, in a session of its own), its peak beside the records.
if [ ! -f "${ZELT_FIXTURES:-/nonexistent}/outside/autzen_trim.las" ]; then
    echo "first open of a real 20 M-point LAS: skipped (the shared sample autzen_trim.las is not present here)"
else
    real=$tmp/zelt_autzen_tiled_20m.las
    generated=$tmp/zelt_cloud_bench_20m.las
    if [ ! -s "$real" ]; then
        /usr/bin/python3 "$source_dir/bench/tile_las.py" "$ZELT_FIXTURES/outside/autzen_trim.las" "$real.part" 20000000 &&
            mv "$real.part" "$real"
    fi
    for ((i = 1; i <= runs; ++i)); do
        for kind in real generated; do
            rm -rf "$work/$kind.octree"
            wallmem "$build/tests/tools/zelt_cloudtool" build "${!kind}" "$work/$kind.octree" --keep-points >> "$work/kept_$kind"
            cut -d' ' -f2 "$work/t" >> "$work/keptkb_$kind"
        done
    done
    folder_digest() { cat "$1/points.bin" "$1/class.bin" "$1/hierarchy.bin" "$1/metadata.json" | md5sum | cut -c1-16; }
    awk -v rw="$(median < "$work/kept_real")" -v rk="$(median < "$work/keptkb_real")" -v rd="$(folder_digest "$work/real.octree")" \
        -v gw="$(median < "$work/kept_generated")" -v gk="$(median < "$work/keptkb_generated")" -v gd="$(folder_digest "$work/generated.octree")" 'BEGIN {
        r = 20e6 * 21 / 1048576
        printf "octree build of 20 M points as a first open makes it: autzen_trim tiled %.2f s, peak %.0f MiB (%.2fx the records), folder %s; the generated LAS %.2f s, peak %.0f MiB (%.2fx), folder %s: the real file %.2fx its peak\n",
            rw, rk / 1024, rk / 1024 / r, rd, gw, gk / 1024, gk / 1024 / r, gd, rk / gk }'
    rm -rf "$work/real.octree" "$work/generated.octree"
    if command -v Xvfb > /dev/null; then
        # The generated LAS's first open is the one above where it ran.
        for kind in real generated; do
            [ "$kind" = generated ] && [ -s "$work/fo_generated" ] && continue
            bash "$source_dir/tests/support/private_session.sh" bash "$source_dir/bench/first_open_ratios.sh" "$build" \
                "$work/first_open_$kind" 3 "${!kind}" > "$work/fo_$kind" 2>&1 || true
            echo "first open of $(basename "${!kind}"):"
            cat "$work/fo_$kind"
        done
        first_peak() { sed -n 's/^  first open (octree build):.* peak \([0-9.]*\) MiB (\([0-9.]*\)x the records.*$/\1 \2/p' "$work/fo_$1"; }
        awk -v real="$(first_peak real)" -v generated="$(first_peak generated)" -v ld="$(cut -d' ' -f1-3 /proc/loadavg)" 'BEGIN {
            if (split(real, a, " ") < 2 || split(generated, b, " ") < 2) { print "first open of a real 20 M-point LAS: no figure (see the first-open lines)"; exit }
            printf "first open of 20 M points at the default settings: autzen_trim tiled peak %.0f MiB (%.2fx the records), the generated LAS %.0f MiB (%.2fx): the real file %.3fx its peak (load %s)\n",
                a[1], a[2], b[1], b[2], a[1] / b[1], ld }'
    fi
fi
# The peak of zelt_app opening the mesh memory benchmark's mirror project and making its 3.1 M-face result
# (bench/mirror_project_peak.sh, in a session of its own).
if command -v Xvfb > /dev/null; then
    bash "$source_dir/tests/support/private_session.sh" bash "$source_dir/bench/mirror_project_peak.sh" "$build" "$work/mirror_project" || true
fi
# The long jobs through the window, each with its wall time and its longest frame gap (bench/frame_gap_table.sh,
# every job in a session of its own).
if command -v Xvfb > /dev/null; then
    bash "$source_dir/bench/frame_gap_table.sh" "$build" || true
fi
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
