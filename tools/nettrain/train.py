#!/usr/bin/python3
"""Trains the weight streams of the neural symbol classifier (offline only).

    tools/nettrain/train.py [--build DIR] [--minutes M] [--threads T] [--force] NET [NET ...]
    tools/nettrain/train.py --measure-fonts NET [NET ...]

(/usr/bin/python3, the interpreter Debian's python3-torch belongs to.)

NET is a stream name of the runtime ("all", "musicalSymbolsNet", "noteheadsNet", ...). For each net:
the crop sets are made by the C++ tool `netsynth` (fixed seeds), the net is
trained with torch (MSE to +-1 targets, class-balanced batches), a checkpoint
is written after every epoch (weights, optimiser state, epoch, seeds and
random states) and a later run resumes from it. The run stops cleanly after
the epoch that passes --minutes. A finished net is exported in the runtime's
stream layout to Source/Recognition/Neural/Weights/<net>.bin, checked for
parity against the runtime (and a deliberately transposed export must fail
that check), measured on held-out crops and recorded in the manifest.
A net whose committed stream matches its manifest checksum is skipped.

The music fonts: "own" is the program's notation font; the others are
drawn from the glyph files of tools/nettrain/music_fonts.py (--fonts-dir).
A net whose config names FONTS trains on crops of every font (the own
font's crops as before, a quarter as many of each other font's with seeds
of their own); every finished net is measured on held-out crops of each
font (held-out seed + 100 k for the k-th font of FONTS), and
--measure-fonts records that for the committed streams alone.

Needs python3-torch (Debian, CPU); never run by the build or the tests.
"""
import argparse
import contextlib
import fcntl
import hashlib
import os
import re
import struct
import subprocess
import sys
import time

import numpy as np
import torch
import torch.nn as nn

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
WEIGHTS = os.path.join(ROOT, 'Source', 'Recognition', 'Neural', 'Weights')
MANIFEST = os.path.join(WEIGHTS, 'MANIFEST.md')
CHECKPOINTS = os.path.join(ROOT, 'tools', 'nettrain', 'checkpoints')
DATA = os.path.join(ROOT, 'build', 'nettrain-data')

# The commit whose streams were trained on the own font alone.
OWN_FONT_STREAMS = '43f93a2a77507308604bf38d43f2b794953e3338'
# Per net: classes, crops per class (of the own font), data seed, held-out seed, epochs, torch seed,
# whether it trains on every music font (FONTS), and start: the commit whose stream of the net
# the training goes on from (with the learning rate of its eleventh epoch on), not from scratch.
NETS = {
    'all': dict(classes=93, per_class=1500, seed=7201, held_seed=9001, epochs=30, torch_seed=72),
    'musicalSymbolsNet': dict(classes=70, per_class=1500, seed=7203, held_seed=9003, epochs=30, torch_seed=73),
    'noteheadsNet': dict(classes=3, per_class=8000, seed=7205, held_seed=9005, epochs=2, torch_seed=75, fonts=True,
                         start=OWN_FONT_STREAMS),
    'dotNet': dict(classes=2, per_class=10000, seed=7202, held_seed=9002, epochs=2, torch_seed=74, fonts=True,
                   start=OWN_FONT_STREAMS),
    'digitRecognitionNet': dict(classes=10, per_class=3000, seed=7206, held_seed=9006, epochs=10, torch_seed=76),
    'timeSignNumbersNet': dict(classes=10, per_class=2500, seed=7207, held_seed=9007, epochs=6, torch_seed=77, fonts=True,
                               start=OWN_FONT_STREAMS),
    'flagNet': dict(classes=6, per_class=6000, seed=7208, held_seed=9008, epochs=6, torch_seed=78, fonts=True,
                    start=OWN_FONT_STREAMS),
    'TrillNet': dict(classes=2, per_class=3000, seed=7209, held_seed=9009, epochs=3, torch_seed=79),
    'restsNet': dict(classes=11, per_class=2000, seed=7210, held_seed=9010, epochs=3, torch_seed=80),
    'semicircleTimeSignNet': dict(classes=3, per_class=4000, seed=7211, held_seed=9011, epochs=8, torch_seed=81),
    'shortTieNet': dict(classes=3, per_class=2000, seed=7212, held_seed=9012, epochs=3, torch_seed=82, fonts=True),
    'SimileMarkNet': dict(classes=2, per_class=3000, seed=7213, held_seed=9013, epochs=3, torch_seed=83, fonts=True),
    'SingleDigitsNet': dict(classes=6, per_class=2500, seed=7214, held_seed=9014, epochs=8, torch_seed=84),
    'solidNoteheadsNet': dict(classes=3, per_class=2000, seed=7215, held_seed=9015, epochs=3, torch_seed=85),
    'stemMiddlesNet': dict(classes=2, per_class=4000, seed=7216, held_seed=9016, epochs=5, torch_seed=86),
    'stemNotesLinesNet': dict(classes=2, per_class=3000, seed=7217, held_seed=9017, epochs=3, torch_seed=87),
    'stemNotesSpacesNet': dict(classes=2, per_class=3000, seed=7218, held_seed=9018, epochs=3, torch_seed=88),
    'pedalsNet': dict(classes=3, per_class=2000, seed=7219, held_seed=9019, epochs=3, torch_seed=89, fonts=True),
    'wholeNotesOnLinesNet': dict(classes=2, per_class=3000, seed=7220, held_seed=9020, epochs=3, torch_seed=90),
    'wholeNotesOnSpacesNet': dict(classes=2, per_class=3000, seed=7221, held_seed=9021, epochs=3, torch_seed=91),
    'wholeNotesNet': dict(classes=2, per_class=3000, seed=7222, held_seed=9022, epochs=3, torch_seed=92),
}
# The music fonts, the program's own first (tools/nettrain/music_fonts.py writes the others).
FONTS = ('own', 'emmentaler', 'musixtex', 'leipzig', 'bravura', 'petaluma', 'leland', 'gootville')
FONT_NAMES = {'own': 'Noterra12 (built from lilypond-fonts)', 'emmentaler': 'Emmentaler-20 (lilypond-fonts)',
              'musixtex': 'musix20 and cmbx12 (texlive-music)', 'leipzig': 'Leipzig', 'bravura': 'Bravura',
              'petaluma': 'Petaluma', 'leland': 'Leland', 'gootville': 'Gootville (missing glyphs from Leipzig)'}
# Each other font's share of the own font's crops per class in training.
OTHER_FONT_SHARE = 0.25
# The nets whose crops come from text faces, held out in FreeSerif.
TEXT_NETS = ('all', 'digitRecognitionNet', 'SingleDigitsNet')
PARITY_CROPS = 1000
BATCH = 64


class Net(nn.Module):
    """The runtime's topology: 29x29 -> 6@13x13 -> 50@5x5 -> 100 -> N, tanh after each."""

    def __init__(self, classes):
        super().__init__()
        self.c1 = nn.Conv2d(1, 6, 5, stride=2)
        self.c2 = nn.Conv2d(6, 50, 5, stride=2)
        self.f3 = nn.Linear(1250, 100)
        self.f4 = nn.Linear(100, classes)

    def forward(self, x):
        x = torch.tanh(self.c1(x))
        x = torch.tanh(self.c2(x))
        x = torch.tanh(self.f3(x.flatten(1)))
        return torch.tanh(self.f4(x))


def read_set(path):
    with open(path, 'rb') as f:
        data = f.read()
    magic, version, classes, count, side = struct.unpack('<5i', data[:20])
    if magic != 0x5445534E or version != 1 or side != 29:
        raise SystemExit('%s: not a crop set' % path)
    rec = np.frombuffer(data, dtype=np.uint8, offset=20).reshape(count, 2 + 841)
    labels = rec[:, 0].astype(np.int64)
    degraded = rec[:, 1].astype(bool)
    pixels = rec[:, 2:].reshape(count, 1, 29, 29)  # rows (y) then columns (x)
    return classes, labels, degraded, pixels


def inputs_of(pixels):
    # The runtime's input: 1 - p * 0.0078125, exactly representable.
    return torch.from_numpy(1.0 - pixels.astype(np.float32) * np.float32(0.0078125))


def export_stream(model, classes, transposed=True):
    """The stream layout of the runtime. Its convolution weight (m, a, c) has
    a along x (columns) and c along y (rows), a torch kernel is [row][column];
    its third layer's input j = (n*5 + u)*5 + v is x-major, torch's flatten
    of [n][row][column] is y-major. transposed=False leaves both as torch
    has them (the deliberately wrong export of the parity check)."""
    w1 = model.c1.weight.detach().numpy()  # [6][1][row][col]
    w2 = model.c2.weight.detach().numpy()  # [50][6][row][col]
    w3 = model.f3.weight.detach().numpy()  # [100][1250] (n, row, col)
    if transposed:
        w1 = w1.transpose(0, 1, 3, 2)
        w2 = w2.transpose(0, 1, 3, 2)
        w3 = w3.reshape(100, 50, 5, 5).transpose(0, 1, 3, 2).reshape(100, 1250)
    parts = [
        np.array([6, 13, 13, 5, 5, 1, 29, 29, 0], np.float32), w1.reshape(-1), model.c1.bias.detach().numpy(),
        np.array([50, 5, 5, 5, 5, 6, 13, 13, 0], np.float32), w2.reshape(-1), model.c2.bias.detach().numpy(),
        np.array([100, 1250, 0], np.float32),
        np.concatenate([w3, model.f3.bias.detach().numpy()[:, None]], axis=1).reshape(-1),
        np.array([classes, 100, 0], np.float32),
        np.concatenate([model.f4.weight.detach().numpy(), model.f4.bias.detach().numpy()[:, None]], axis=1).reshape(-1),
    ]
    stream = np.concatenate([p.astype('<f4') for p in parts])
    assert stream.size == 132830 + 101 * classes
    return stream.tobytes()


def sha256(path):
    with open(path, 'rb') as f:
        return hashlib.sha256(f.read()).hexdigest()


def manifest_text():
    return open(MANIFEST).read() if os.path.exists(MANIFEST) else ''


def manifest_sha(net):
    m = re.search(r'^## Net %s\n.*?^- SHA-256: ([0-9a-f]{64})$' % re.escape(net), manifest_text(), re.M | re.S)
    return m.group(1) if m else None


@contextlib.contextmanager
def manifest_lock():
    """Held while the manifest is read and rewritten: nets train in parallel runs."""
    os.makedirs(DATA, exist_ok=True)
    with open(os.path.join(DATA, 'manifest.lock'), 'w') as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        yield


def write_manifest_section(net, body):
    with manifest_lock():
        write_manifest_section_locked(net, body)


def write_manifest_section_locked(net, body):
    text = manifest_text()
    if not text:
        text = ('# Trained weight streams\n\n'
                'Made by `tools/nettrain/regenerate.sh` (see tools/nettrain/README.md). One section per net;\n'
                'the tests hold each net above the floors recorded here ("- floor NET MEASURE: P %").\n'
                'torch is Debian\'s python3-torch, installed by hand on the training machine (apt-get install\n'
                'python3-torch; not in tools/setup.sh: the build and the tests never need it), and so are the\n'
                'other music fonts\' sources (python3-fontforge, texlive-music, npm for Verovio\'s package); lilypond\n'
                'and the fonts come from tools/setup.sh.\n')
    section = '## Net %s\n\n%s\n' % (net, body.rstrip('\n'))
    pattern = re.compile(r'^## Net %s\n.*?(?=^## Net |\Z)' % re.escape(net), re.M | re.S)
    if pattern.search(text):
        text = pattern.sub(lambda _: section + '\n', text)
    else:
        text = text.rstrip('\n') + '\n\n' + section
    with open(MANIFEST + '.part', 'w') as f:
        f.write(text.rstrip('\n') + '\n')
    os.replace(MANIFEST + '.part', MANIFEST)


def run(cmd):
    env = dict(os.environ, QT_QPA_PLATFORM='offscreen')
    for attempt in range(30):
        try:
            res = subprocess.run(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            break
        except PermissionError:
            # A parallel run is relinking the data tool (engraved_check): wait for the new one.
            if attempt == 29:
                raise
            time.sleep(10)
    if res.returncode != 0:
        raise SystemExit('failed: %s\n%s%s' % (' '.join(cmd), res.stdout, res.stderr))
    return res.stdout


def make_set(tool, data_dir, net, seed, per_class, held_out=False, degraded=0.5, font='own', fonts_dir=None):
    name = '%s-%s-%d-%d-%g%s.set' % (net, 'held' if held_out else 'train', seed, per_class, degraded,
                                    '' if font == 'own' else '-' + font)
    path = os.path.join(data_dir, name)
    if not os.path.exists(path):
        cmd = [tool, 'generate', '--net', net, '--seed', str(seed), '--per-class', str(per_class),
               '--degraded', str(degraded), '--out', path]
        if held_out:
            cmd.append('--held-out')
        if font != 'own':
            cmd += ['--font', font, '--fonts', fonts_dir]
        print('making %s' % name, flush=True)
        run(cmd)
    return path


def parity(tool, model, classes, net, held_path, data_dir):
    """Runtime outputs against torch's on the first held-out crops: the
    largest difference and whether every arg-max agrees, for the right and
    for the deliberately transposed export."""
    _, _, _, pixels = read_set(held_path)
    pixels = pixels[:PARITY_CROPS]
    with torch.no_grad():
        ours = model(inputs_of(pixels)).numpy()
    results = {}
    for transposed in (True, False):
        stream = os.path.join(data_dir, '%s-parity-%d.bin' % (net, transposed))
        out = os.path.join(data_dir, '%s-parity-%d.f32' % (net, transposed))
        with open(stream, 'wb') as f:
            f.write(export_stream(model, classes, transposed))
        run([tool, 'outputs', '--net', net, '--stream', stream, '--set', held_path, '--limit', str(PARITY_CROPS),
             '--out', out])
        theirs = np.fromfile(out, dtype='<f4').reshape(-1, classes)
        diff = float(np.abs(theirs - ours).max())
        agree = bool((theirs.argmax(1) == ours.argmax(1)).all())
        results[transposed] = (diff, agree, diff <= 1e-4 and agree)
        os.remove(stream)
        os.remove(out)
    return results


def start_stream(net, cfg):
    """The stream of the net at the commit its training starts from."""
    res = subprocess.run(['git', '-C', ROOT, 'show', '%s:Source/Recognition/Neural/Weights/%s.bin' % (cfg['start'], net)],
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if res.returncode != 0:
        raise SystemExit('%s: no stream at commit %s' % (net, cfg['start']))
    return res.stdout


def font_seeds(cfg):
    """(font, data seed, crops per class) of a net's training sets."""
    sets = [('own', cfg['seed'], cfg['per_class'])]
    if cfg.get('fonts'):
        sets += [(font, cfg['seed'] + 100 * k, max(1, int(cfg['per_class'] * OTHER_FONT_SHARE)))
                 for k, font in enumerate(FONTS) if k > 0]
    return sets


def training_set(args, tool, net, cfg):
    """The labels and pictures of a net's training crops, every font's set in turn."""
    labels, pixels = [], []
    for font, seed, per_class in font_seeds(cfg):
        _, l, _, p = read_set(make_set(tool, args.data, net, seed, per_class, font=font, fonts_dir=args.fonts_dir))
        labels.append(l)
        pixels.append(p)
    return np.concatenate(labels), np.concatenate(pixels)


def measure_fonts(args, tool, net, cfg, stream_path):
    """Held-out accuracy of a stream on each font: font -> (clean %, degraded %)."""
    result = {}
    for k, font in enumerate(FONTS):
        cmd = [tool, 'check', '--net', net, '--stream', stream_path, '--seed', str(cfg['held_seed'] + 100 * k),
               '--per-class', '60', '--text-lines', '0']
        if font != 'own':
            cmd += ['--font', font, '--fonts', args.fonts_dir]
        m = re.search(r'clean \d+ crops, ([0-9.]+) % right .*; degraded \d+ crops, ([0-9.]+) % right', run(cmd))
        result[font] = (float(m.group(1)), float(m.group(2)))
        print('%s on %s: clean %.2f %%, degraded %.2f %%' % (net, font, result[font][0], result[font][1]), flush=True)
    return result


def font_line(cfg, accuracy):
    return ('- Held-out accuracy per font (seed %d + 100 k for the k-th font; clean / degraded): ' % cfg['held_seed'] +
            '; '.join('%s %.2f / %.2f %%' % (font, accuracy[font][0], accuracy[font][1]) for font in FONTS))


def record_font_line(net, line):
    """The per-font line of a net's manifest section put in (before its floors) or renewed."""
    with manifest_lock():
        record_font_line_locked(net, line)


def record_font_line_locked(net, line):
    text = manifest_text()
    m = re.search(r'^## Net %s\n.*?(?=^## Net |\Z)' % re.escape(net), text, re.M | re.S)
    if not m:
        raise SystemExit('%s: no manifest section' % net)
    section = re.sub(r'^- Held-out accuracy per font.*\n', '', m.group(0), flags=re.M)
    at = re.search(r'^- floor ', section, re.M)
    at = at.start() if at else len(section)
    section = section[:at] + line + '\n' + section[at:]
    with open(MANIFEST + '.part', 'w') as f:
        f.write(text[:m.start()] + section + text[m.end():])
    os.replace(MANIFEST + '.part', MANIFEST)


def train_net(args, net, cfg, deadline):
    classes = cfg['classes']
    stream_path = os.path.join(WEIGHTS, net + '.bin')
    if not args.force and os.path.exists(stream_path) and manifest_sha(net) == sha256(stream_path):
        print('%s: committed stream matches the manifest, skipped' % net)
        return True
    tool = os.path.join(args.build, 'tests', 'Recognition', 'Neural', 'netsynth')
    if not os.path.exists(tool):
        raise SystemExit('build the data tool first: cmake --build %s --target netsynth' % args.build)
    os.makedirs(args.data, exist_ok=True)
    os.makedirs(CHECKPOINTS, exist_ok=True)
    labels, pixels = training_set(args, tool, net, cfg)
    x_all = inputs_of(pixels)
    targets = -torch.ones(len(labels), classes)
    targets[torch.arange(len(labels)), torch.from_numpy(labels)] = 1.0

    torch.manual_seed(cfg['torch_seed'])
    model = Net(classes)
    if cfg.get('start'):
        model.load_state_dict(import_stream(start_stream(net, cfg), classes).state_dict())
    optimiser = torch.optim.Adam(model.parameters(), lr=1e-3)
    shuffle = torch.Generator().manual_seed(cfg['torch_seed'] + 1000)
    epoch = 0
    checkpoint = os.path.join(CHECKPOINTS, net + '.pt')
    if os.path.exists(checkpoint) and not args.force:
        state = torch.load(checkpoint)
        # The epoch count may change between runs; nothing else may.
        if {k: v for k, v in state['config'].items() if k != 'epochs'} != {k: v for k, v in cfg.items() if k != 'epochs'}:
            raise SystemExit('%s: the checkpoint was made with other settings; remove it or use --force' % net)
        model.load_state_dict(state['model'])
        optimiser.load_state_dict(state['optimiser'])
        shuffle.set_state(state['shuffle'])
        torch.set_rng_state(state['torch'])
        epoch = state['epoch']
        print('%s: resumed after epoch %d' % (net, epoch), flush=True)
    loss_fn = nn.MSELoss()
    by_class = [torch.from_numpy(np.nonzero(labels == c)[0]) for c in range(classes)]
    first_epoch = epoch
    while epoch < cfg['epochs']:
        # Every run trains at least one epoch.
        if time.time() > deadline and epoch > first_epoch:
            print('%s: stopped by --minutes after epoch %d of %d; the checkpoint resumes it' %
                  (net, epoch, cfg['epochs']), flush=True)
            return False
        lr = max(1e-4, 1e-3 * (0.9 ** (epoch + (10 if cfg.get('start') else 0))))
        for group in optimiser.param_groups:
            group['lr'] = lr
        # Class-balanced order: round-robin over the classes' shuffled crops,
        # then shuffled within each batch-sized block.
        per = [ix[torch.randperm(len(ix), generator=shuffle)] for ix in by_class]
        rounds = max(len(ix) for ix in per)
        order = torch.cat([torch.stack([ix[r % len(ix)] for ix in per])[torch.randperm(classes, generator=shuffle)]
                           for r in range(rounds)])
        started = time.time()
        model.train()
        total = 0.0
        for b in range(0, len(order), BATCH):
            ix = order[b:b + BATCH]
            optimiser.zero_grad()
            loss = loss_fn(model(x_all[ix]), targets[ix])
            loss.backward()
            optimiser.step()
            total += float(loss) * len(ix)
        epoch += 1
        with torch.no_grad():
            sample = order[:5000]
            acc = float((model(x_all[sample]).argmax(1) == torch.from_numpy(labels)[sample]).float().mean())
        print('%s: epoch %d/%d, loss %.5f, training accuracy %.2f %%, %.0f crops/s' %
              (net, epoch, cfg['epochs'], total / len(order), 100 * acc, len(order) / (time.time() - started)),
              flush=True)
        torch.save({'config': cfg, 'model': model.state_dict(), 'optimiser': optimiser.state_dict(),
                    'shuffle': shuffle.get_state(), 'torch': torch.get_rng_state(), 'epoch': epoch},
                   checkpoint + '.part')
        os.replace(checkpoint + '.part', checkpoint)

    with open(stream_path + '.part', 'wb') as f:
        f.write(export_stream(model, classes))
    os.replace(stream_path + '.part', stream_path)
    finish(args, net, cfg, model, labels)
    if os.path.exists(checkpoint):
        os.remove(checkpoint)
    return True


def finish(args, net, cfg, model, labels):
    """Parity, held-out measures and the manifest section of a written stream."""
    classes = cfg['classes']
    stream_path = os.path.join(WEIGHTS, net + '.bin')
    tool = os.path.join(args.build, 'tests', 'Recognition', 'Neural', 'netsynth')
    model.eval()
    held_path = make_set(tool, args.data, net, cfg['held_seed'], 20, held_out=True, degraded=0.0)
    checks = parity(tool, model, classes, net, held_path, args.data)
    good, wrong = checks[True], checks[False]
    if not good[2]:
        raise SystemExit('%s: export parity failed (largest difference %g, arg-max agrees: %s)' % (net, good[0], good[1]))
    if wrong[2]:
        raise SystemExit('%s: the deliberately transposed export passed the parity check' % net)
    report = run([tool, 'check', '--net', net, '--stream', stream_path, '--seed', str(cfg['held_seed']),
                  '--per-class', '60', '--text-lines', '30' if net == 'all' else '0'])
    print(report, flush=True)
    clean = re.search(r'clean (\d+) crops, ([0-9.]+) % right \(([0-9.]+) % same shape\); degraded (\d+) crops, '
                      r'([0-9.]+) % right \(([0-9.]+) % same shape\)', report)
    text = re.search(r'text pass.*: (\d+) letters, ([0-9.]+) % read in order, ([0-9.]+) % ignoring case', report)
    floor = max(0.0, float(int(float(clean.group(2)))) - 2.0)
    old_floor = re.search(r'^- floor %s clean: ([0-9.]+) %%$' % re.escape(net), manifest_text(), re.M)
    if old_floor and float(old_floor.group(1)) > floor:
        # Better weights may raise a floor, never lower it.
        floor = float(old_floor.group(1))
    if classes == 2 or net == 'dotNet':
        # The gate nets are held to 98 % on clean crops whatever they reached.
        floor = 98.0
        if float(clean.group(2)) < floor:
            print('%s: held-out clean accuracy %s %% is below the gate nets\' 98 %%' % (net, clean.group(2)), flush=True)
    commit = subprocess.run(['git', '-C', ROOT, 'log', '-1', '--format=%H', '--', 'tools/nettrain/NetSynth.cpp'] +
                            (['tools/omrkit/NotationDraw.cpp', 'tools/nettrain/music_fonts.py'] if cfg.get('fonts') else []),
                            stdout=subprocess.PIPE, text=True).stdout.strip()
    fonts = subprocess.run(['dpkg-query', '-W', '-f=${Package} ${Version}\n', 'fonts-urw-base35', 'fonts-texgyre',
                            'fonts-dejavu-core', 'fonts-liberation2', 'fonts-freefont-ttf', 'lilypond-fonts'],
                           stdout=subprocess.PIPE, text=True).stdout.strip().splitlines()
    counts = np.bincount(labels, minlength=classes)
    per_font = None if net in TEXT_NETS else measure_fonts(args, tool, net, cfg, stream_path)
    if cfg.get('fonts'):
        font_sets = '; '.join('%s seed %d, %d per class' % s for s in font_seeds(cfg))
        training_fonts = ('all of tools/nettrain/music_fonts.py and the own: ' +
                          ', '.join(FONT_NAMES[f] for f in FONTS) + ' (%s)' % font_sets)
    else:
        training_fonts = None
    text_faces = None
    if net in TEXT_NETS:
        text_faces = ('Nimbus Roman, Nimbus Sans, C059, TeX Gyre Termes, Schola, Pagella and Heros, DejaVu Serif and '
                      'Sans, Liberation Serif, Sans and Mono (upright, bold, italic each; NetSynth.cpp), FreeSerif '
                      'held out' + ('; the digits of Noterra12 in training' if net == 'digitRecognitionNet' else
                                   '; Noterra12 for the other shapes' if net == 'SingleDigitsNet' else ''))
    music_fonts = ('music fonts ' + training_fonts if training_fonts else
                   None if net in TEXT_NETS else 'Noterra12 (built from lilypond-fonts)')
    lines = [
        '- Command: `tools/nettrain/regenerate.sh`, which runs %s`tools/nettrain/train.py %s` (data: `netsynth generate '
        '--net %s --seed %d --per-class %d --degraded 0.5`%s)' %
        ('`tools/nettrain/music_fonts.py` and ' if cfg.get('fonts') else '', net, net, cfg['seed'], cfg['per_class'],
         ', and for the k-th other font `--font NAME --fonts build/nettrain-fonts --seed %d+100k --per-class %d`' %
         (cfg['seed'], font_seeds(cfg)[1][2]) if cfg.get('fonts') else ''),
        '- Generator commit: %s; data seed %d; torch seed %d; held-out seed %d' %
        (commit, cfg['seed'], cfg['torch_seed'], cfg['held_seed']),
        '- Crops per class: %d to %d (%d in all, half degraded)' % (counts.min(), counts.max(), counts.sum()),
        '- Fonts: ' + '; '.join(part for part in (text_faces, music_fonts) if part) + '; ' +
        ', '.join(fonts + music_font_packages(training_fonts is not None)),
        '- torch %s, %d thread%s, %d epochs, batch %d, Adam, MSE to +-1 targets%s' %
        (torch.__version__, torch.get_num_threads(), '' if torch.get_num_threads() == 1 else 's', cfg['epochs'], BATCH,
         '; started from the stream of commit %s (SHA-256 %s, trained on the own font alone), learning rate from '
         '1e-3 x 0.9^10' % (cfg['start'], hashlib.sha256(start_stream(net, cfg)).hexdigest()) if cfg.get('start') else ''),
        '- Export parity on %d held-out crops: largest difference %.3g, arg-max agrees on all: %s; '
        'transposed export: largest difference %.3g, arg-max agrees: %s (fails, as it must)' %
        (PARITY_CROPS, good[0], good[1], wrong[0], wrong[1]),
        '- Held-out accuracy (%s): clean %s crops %s %% right (%s %% same shape), degraded %s crops %s %% right '
        '(%s %% same shape)' % ('FreeSerif' if net in TEXT_NETS else 'seed %d' % cfg['held_seed'], clean.group(1),
                                clean.group(2), clean.group(3), clean.group(4), clean.group(5), clean.group(6)),
    ]
    if per_font:
        lines.append(font_line(cfg, per_font))
    if text:
        lines.append('- Text pass over 30 lines in FreeSerif: %s letters, %s %% read in order, %s %% ignoring case' %
                     text.groups())
    lines.append('- floor %s clean: %.1f %%' % (net, floor))
    if text:
        lines.append('- floor %s text: %.1f %%' % (net, max(0.0, float(int(float(text.group(3)))) - 5.0)))
    if net == 'musicalSymbolsNet':
        page = engraved_page(tool, stream_path, args.data)
        if page:
            lines.append('- Engraved page (tools/nettrain/engrave_check_page.sh, lilypond %s, 300 dpi): %s symbols, '
                         '%s %% right' % ((lilypond_version(),) + page))
    if net in ('dotNet', 'noteheadsNet'):
        notes = note_page(tool, args.data)
        if notes:
            lines.append('- Engraved note page (tools/nettrain/engrave_note_page.sh, lilypond %s, 300 dpi; all nets '
                         'committed at the time): %s dots, %s classified as dots; %s heads, %s not as dots, %s of '
                         'the right kind (solid or hollow)' % ((lilypond_version(),) + notes))
    if net == 'restsNet':
        rests = rest_page(tool, args.data)
        if rests:
            lines.append('- Engraved rest page (tools/nettrain/engrave_rest_page.sh, lilypond %s, 300 dpi): %s rests, '
                         '%s classified with a label of their value; %s note heads, %s classified as none (171)' %
                         ((lilypond_version(),) + rests))
    lines.append('- SHA-256: %s' % sha256(stream_path))
    write_manifest_section(net, '\n'.join(lines))
    print('%s: stream written, manifest updated' % net, flush=True)


def music_font_packages(used):
    if not used:
        return []
    packages = subprocess.run(['dpkg-query', '-W', '-f=${Package} ${Version}\n', 'texlive-music', 'texlive-base',
                               'python3-fontforge'], stdout=subprocess.PIPE, text=True).stdout.strip().splitlines()
    sys.dont_write_bytecode = True  # nothing written into the checkout
    sys.path.insert(0, os.path.join(ROOT, 'tools', 'evalset'))
    import styles
    return packages + ['verovio %s (npm)' % styles.VEROVIO_VERSION]


def lilypond_version():
    return subprocess.run(['dpkg-query', '-W', '-f=${Version}', 'lilypond'], stdout=subprocess.PIPE,
                          text=True).stdout.strip()


def engraved_page(tool, stream_path, data_dir):
    folder = os.path.join(data_dir, 'page')
    if subprocess.run(['bash', os.path.join(ROOT, 'tools', 'nettrain', 'engrave_check_page.sh'), folder]).returncode:
        print('the check page could not be engraved (is lilypond installed?)')
        return None
    out = run([tool, 'page', '--net', 'musicalSymbolsNet', '--stream', stream_path, '--image',
               os.path.join(folder, 'check.png'), '--codes', os.path.join(folder, 'check-codes.txt')])
    m = re.search(r'engraved page: (\d+) symbols, ([0-9.]+) % right', out)
    return m.groups() if m else None


def engraved_check(tool, data_dir, script, folder_name, command, pattern):
    """A check page engraved by a script of tools/nettrain, read by netsynth
    with the streams compiled in: the groups of the pattern in its output."""
    folder = os.path.join(data_dir, folder_name)
    if subprocess.run(['bash', os.path.join(ROOT, 'tools', 'nettrain', script), folder]).returncode:
        print('the page of %s could not be engraved (is lilypond installed?)' % script)
        return None
    # The tool reads the streams compiled in: rebuild it first, one run at a time.
    with manifest_lock():
        run(['cmake', '--build', os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(tool)))),
             '--target', 'netsynth'])
    out = run([tool] + [os.path.join(folder, a) if a.endswith('.png') else a for a in command])
    print(out, flush=True)
    m = re.search(pattern, out)
    return m.groups() if m else None


def note_page(tool, data_dir):
    """The dot and note-head nets of the written streams on the engraved note page."""
    return engraved_check(tool, data_dir, 'engrave_note_page.sh', 'notepage',
                          ['notepage', '--net', 'dotNet', '--image', 'notes.png'],
                          r'note page: (\d+) dots, (\d+) classified as dots; (\d+) heads, (\d+) not as dots, '
                          r'(\d+) of the right kind')


def rest_page(tool, data_dir):
    """The rests net of the written stream on the engraved rest page."""
    return engraved_check(tool, data_dir, 'engrave_rest_page.sh', 'restpage',
                          ['restpage', '--net', 'restsNet', '--image', 'rests.png'],
                          r'rest page: (\d+) rests, (\d+) classified with a label of their value; (\d+) heads, '
                          r'(\d+) as none')


def import_stream(data, classes):
    """The model of a stream (the inverse of export_stream)."""
    v = np.frombuffer(data, dtype='<f4')
    if v.size != 132830 + 101 * classes:
        raise SystemExit('a stream of %d floats, %d expected' % (v.size, 132830 + 101 * classes))
    model = Net(classes)
    at = 9
    w1 = v[at:at + 150].reshape(6, 1, 5, 5).transpose(0, 1, 3, 2); at += 150
    b1 = v[at:at + 6]; at += 6 + 9
    w2 = v[at:at + 7500].reshape(50, 6, 5, 5).transpose(0, 1, 3, 2); at += 7500
    b2 = v[at:at + 50]; at += 50 + 3
    n3 = v[at:at + 100 * 1251].reshape(100, 1251); at += 100 * 1251 + 3
    w3 = n3[:, :1250].reshape(100, 50, 5, 5).transpose(0, 1, 3, 2).reshape(100, 1250)
    n4 = v[at:at + classes * 101].reshape(classes, 101)
    with torch.no_grad():
        for param, value in ((model.c1.weight, w1), (model.c1.bias, b1), (model.c2.weight, w2), (model.c2.bias, b2),
                             (model.f3.weight, w3), (model.f3.bias, n3[:, 1250]), (model.f4.weight, n4[:, :100]),
                             (model.f4.bias, n4[:, 100])):
            param.copy_(torch.from_numpy(np.array(value, dtype=np.float32)))
    return model


def remeasure(args, net, cfg):
    """Parity, measures and manifest section anew for the committed stream."""
    stream_path = os.path.join(WEIGHTS, net + '.bin')
    with open(stream_path, 'rb') as f:
        data = f.read()
    model = import_stream(data, cfg['classes'])
    if export_stream(model, cfg['classes']) != data:
        raise SystemExit('%s: the stream does not survive import and export' % net)
    tool = os.path.join(args.build, 'tests', 'Recognition', 'Neural', 'netsynth')
    labels, _ = training_set(args, tool, net, cfg)
    finish(args, net, cfg, model, labels)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('nets', nargs='+', choices=sorted(NETS))
    parser.add_argument('--build', default=os.path.join(ROOT, 'build'))
    parser.add_argument('--data', default=os.path.join(ROOT, 'build', 'nettrain-data'))
    parser.add_argument('--minutes', type=float, default=180.0)
    parser.add_argument('--threads', type=int, default=2)
    parser.add_argument('--force', action='store_true', help='train anew, ignoring stream and checkpoint')
    # For trying the tool out: other sizes, and streams, manifest and checkpoints elsewhere.
    parser.add_argument('--per-class', type=int)
    parser.add_argument('--epochs', type=int)
    parser.add_argument('--weights', help='folder of the streams and the manifest')
    parser.add_argument('--remeasure', action='store_true',
                        help='no training: parity, measures and manifest anew for the committed streams')
    parser.add_argument('--fonts-dir', default=os.path.join(ROOT, 'build', 'nettrain-fonts'),
                        help='the glyph files of tools/nettrain/music_fonts.py')
    parser.add_argument('--measure-fonts', action='store_true',
                        help='no training: the committed streams measured on each font, recorded in the manifest')
    args = parser.parse_args()
    global WEIGHTS, MANIFEST, CHECKPOINTS, DATA
    DATA = args.data
    if args.weights:
        WEIGHTS = os.path.abspath(args.weights)
        MANIFEST = os.path.join(WEIGHTS, 'MANIFEST.md')
        CHECKPOINTS = os.path.join(WEIGHTS, 'checkpoints')
        os.makedirs(WEIGHTS, exist_ok=True)
    for cfg in NETS.values():
        if args.per_class:
            cfg['per_class'] = args.per_class
        if args.epochs:
            cfg['epochs'] = args.epochs
    torch.set_num_threads(args.threads)
    deadline = time.time() + args.minutes * 60
    # Every notation net is measured on each font; the text nets need no glyph files.
    missing = [f for f in FONTS[1:] if not os.path.exists(os.path.join(args.fonts_dir, f + '.glyphs'))]
    if missing and any(net not in TEXT_NETS for net in args.nets):
        raise SystemExit('no glyph files of %s in %s: run tools/nettrain/music_fonts.py' %
                         (', '.join(missing), args.fonts_dir))
    if args.measure_fonts:
        if any(net in TEXT_NETS for net in args.nets):
            raise SystemExit('the text nets are measured on the held-out family, not per music font')
        tool = os.path.join(args.build, 'tests', 'Recognition', 'Neural', 'netsynth')
        for net in args.nets:
            record_font_line(net, font_line(NETS[net], measure_fonts(args, tool, net, NETS[net],
                                                                     os.path.join(WEIGHTS, net + '.bin'))))
        return 0
    if args.remeasure:
        for net in args.nets:
            remeasure(args, net, NETS[net])
        return 0
    finished = all([train_net(args, net, NETS[net], deadline) for net in args.nets])
    return 0 if finished else 3


if __name__ == '__main__':
    sys.exit(main())
