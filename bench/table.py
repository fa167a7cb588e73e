#!/usr/bin/env python3
"""Writes the benchmark table of one run into docs/BENCHMARKS.md (between its table marks).

    table.py RESULTS TARGETS BENCHMARKS.md HEADER

RESULTS: one row a line, operation<TAB>size<TAB>ours<TAB>comparison<TAB>peak MB ("-" when none).
TARGETS: bench/targets.tsv. HEADER: the line above the table (date, commit, load)."""
import re
import sys

BEGIN, END = '<!-- table: written by bench/run.sh -->', '<!-- end of the table -->'


def number(text):
    try:
        return float(text)
    except ValueError:
        return None


def targets(path):
    out = []
    for line in open(path, encoding='utf-8'):
        if line.startswith('#') or not line.strip():
            continue
        prefix, size, condition = line.rstrip('\n').split('\t')
        out.append((prefix, size, condition))
    return out


def target_of(operation, size, table):
    best = None
    for prefix, s, condition in table:
        if not operation.startswith(prefix) or s not in ('*', size):
            continue
        # The longest start wins; of two alike, the one for this size over "*".
        rank = (len(prefix), s == size)
        if best is None or rank > best[0]:
            best = (rank, condition)
    return best[1] if best else None


def shown(condition):
    parts = []
    for c in condition.split(' and '):
        what, op, value = c.split()
        parts.append({'ours': f'{op} {value} s', 'ratio': f'{op} {value}x', 'peak': f'{op} {value} MB'}[what])
    return ', '.join(parts)


def met(condition, values):
    for c in condition.split(' and '):
        what, op, value = c.split()
        v = values.get(what)
        if v is None:
            return '-'
        limit = float(value)
        if not {'<': v < limit, '<=': v <= limit}[op]:
            return 'no'
    return 'yes'


def main():
    results, targets_file, doc, header = sys.argv[1:5]
    table = targets(targets_file)
    rows = [header, '', '| operation | size | ours (s) | comparison (s) | ratio | peak MB | target | met |',
            '|---|---|---|---|---|---|---|---|']
    for line in open(results, encoding='utf-8'):
        f = line.rstrip('\n').split('\t')
        if len(f) < 4:
            continue
        operation, size, ours, comparison = f[:4]
        peak = f[4] if len(f) > 4 else '-'
        o, c, p = number(ours), number(comparison), number(peak)
        ratio = o / c if o is not None and c else None
        condition = target_of(operation, size, table)
        values = {'ours': o, 'ratio': ratio, 'peak': p}
        rows.append('| %s | %s | %s | %s | %s | %s | %s | %s |' % (
            operation, size, ours, comparison, '%.2fx' % ratio if ratio is not None else '-',
            '%.0f' % p if p is not None else '-', shown(condition) if condition else '-',
            met(condition, values) if condition else '-'))
    text = open(doc, encoding='utf-8').read()
    block = BEGIN + '\n' + '\n'.join(rows) + '\n' + END
    if BEGIN in text and END in text:
        text = re.sub(re.escape(BEGIN) + '.*?' + re.escape(END), lambda m: block, text, flags=re.S)
    else:
        text = text.rstrip('\n') + '\n\n' + block + '\n'
    open(doc, 'w', encoding='utf-8').write(text)


main()
