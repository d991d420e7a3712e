#!/usr/bin/env python3
"""Writes the command picture records (Source/Resources/CommandIconData.inc)
from the resource image table: each command names the picture that shows
what it does; the ids are looked up by file name.

usage: gen_command_icons.py ResourceImageTable.inc CommandIconData.inc
"""
import re, sys, collections
inc = open(sys.argv[1]).read()
img = {}
for m in re.finditer(r'BV_RES_IMAGE\((\d+), "([^"]+)"\)', inc):
    img[int(m.group(1))] = m.group(2)
byname = collections.defaultdict(list)
for i, p in img.items():
    byname[p.rsplit('.', 1)[0]].append(i)
def one(name):
    ids = sorted(byname.get(name, []))
    if not ids: sys.exit('missing picture ' + name)
    return ids[0]
def tri(base, white=None, grey=None):
    c = one(base + '_color'); w = one(white or base + '_white'); g = one(grey or base + '_grey')
    return ([c, c, w, g, w, w, w, g], base)
def four(base, dm=None, light=None):
    # light: ids of up, over, down, grey; dark: the DM files
    L = light or [one(base + s) for s in ('_up', '_over', '_down', '_grey')]
    dmb = dm or base + 'DM'
    D = [one(dmb + s) for s in ('_up', '_over', '_down', '_grey')]
    return (L + D, base)
TB = ':/icons/toolbars/'; IO = TB + 'input_output/'; NE = TB + 'note_editor/'; PB = TB + 'playback/'
TL = TB + 'tools/'; IE = TB + 'image_editor/'; PAL = ':/icons/palettes/'; TW = ':/icons/task_window/'
MC = ':/icons/miniconsole/'; MD = ':/icons/midiconsole/'; MD2 = ':icons/midiconsole/'
main = collections.OrderedDict()
def add(cmd, rec, n=1):
    main.setdefault(cmd, [])
    for _ in range(n): main[cmd].append(rec)
# image editor
for cmd, b in [(142, IE+'Rotate Left'), (143, IE+'Rotate Right'), (365, IE+'Delete Page'), (371, IE+'Select Region'),
               (372, IE+'Line Draw'), (373, IE+'Free Draw'), (374, IE+'Deskew'), (375, IE+'Zoom')]:
    add(cmd, tri(b))
for cmd, b in [(902, 'Long'), (903, 'FacingDouble'), (904, 'Horizontal'), (905, 'Vertical'), (906, 'NewPage')]:
    s = ':/icons/statusbar/' + b
    L = [one(s + x) for x in ('_up', '_over', '_down', '_grey')]
    uo = one(s + '_up_over')
    grs = [i for i in byname[s + ('_greyp' if b == 'Vertical' else '_grey')] if img[i].endswith('.svg')][0]
    add(cmd, (L + [uo, uo, uo, grs], s))
add(1171, four(MC + 'rewind')); add(1172, four(MC + 'stop')); add(1173, four(MC + 'play'))
# palette tools
tools = {}
def pal(folder, pairs):
    for code, cmd in pairs: tools[cmd] = PAL + folder + '/' + code
pal('Notes', [('nuta01',16400),('nuta02',16401),('nuta03',16402),('nuta04',16403),('nuta05',16404),('nuta06',16405),
    ('nuta07',16406),('nuta09',16407),('nuta10',16408),('nuta11',16409),('nuta12',16410),('nuta13',16411),('nuta14',16412),
    ('nuta19',16413),('nuta15',16414),('nuta16',16415),('nuta17',16432),('nuta18',16433),('nuta25',16421),
    ('acciaccatura',16574),('appoggiatura',16575)])
pal('Accidentals', [('nuta20',16416),('nuta21',16417),('nuta22',16418),('nuta23',16419),('nuta24',16420)])
pal('Rests', [('r%02d' % (i+1), 16422+i) for i in range(10)])
pal('Articulations', [('n01',16434),('n02',16435),('n03',16436),('n04',16437),('n05',16438),('n06',16439),('n07',16440),
    ('n08',16441),('n12',16442),('n13',16443),('n14',16444),('n16',16445),('n17',16446),('n18',16556),('n19',16557),
    ('n20',16548),('n22',16564),('n23',16565),('n24',16566),('n25',16567)])
pal('Expressions', [('n21',16563),('tt28',16532),('tt29',16533),('tt30',16534),('tt33',16535),('tt35',16550),('tt37',16549)])
pal('Clefs', [('c01',16447),('c02',16448),('c03',16449),('c04',16450),('c05',16451),('c06',16452),('c07',16453),
    ('c08',16454),('c11',16455),('c13',16578)])
pal('Ottavas', [('c09',16546),('c10',16547)])
pal('TimeSignatures', [('s%02d' % (i+1), c) for i, c in enumerate(list(range(16474,16482)) + [16497])])
pal('KeySignatures', [('s%02d' % (10+i), 16482+i) for i in range(15)])
bar = [16456,16457,16458,16459,16460,16461,16468,16469,16473,16462,16463,16464,16465,16470,16466,16467,16471,16472,16559,16560]
pal('BarlinesRepeats', [('b%02d' % (i+1), c) for i, c in enumerate(bar)])
pal('Tuplets', [('rytm01',16498),('rytm02',16499),('rytm03',16500),('rytm04',16501),('rytm05',16502),('rytm07',16561),('rytm08',16503)])
pal('Tempo', [('t01',16518),('t02',16519),('t03',16520),('t04',16521),('t05',16522),('t06',16523),('t07',16524),('t08',16525),
    ('t09',16526),('t10',16527),('t11',16528),('t12',16552),('t13',16562)])
dyn = [16504,16505,16506,16507,16508,16509,16510,16511,16512,16513,16514,16515,16516,16517,16554,16555,16558]
pal('Dynamics', [('d%02d' % (i+1), c) for i, c in enumerate(dyn)])
pal('TextTools', [('tt01',16529),('tt02',16530),('tt31',16531),('Rehearsal_Mark',16577)] +
    [('tt%02d' % n, 16536+i) for i, n in enumerate([4,5,6,7,8,9,10,11,12,15])] +
    [('tt16',16551)])
twice = [16447,16546,16479,16490,16467,16403,16425,16499,16410,16432,16415,16418,16420,16441,16443,16522,16527,16513,16536]
tool_ids = list(range(16400,16553)) + list(range(16554,16568)) + [16574,16575,16577,16578]
for cmd in tool_ids:
    if cmd in (16529, 16530, 16531):
        add(cmd, tri(NE + {16529:'Text Edit',16530:'Lyric Edit',16531:'Chord Symbols'}[cmd]))
        add(cmd, tri(tools[cmd])); continue
    if cmd not in tools: sys.exit('no picture for tool %d' % cmd)
    add(cmd, tri(tools[cmd]), 3 if cmd == 16416 else 2 if cmd in twice else 1)
simple = [
 (22411, PB+'View MIDI'), (22442, TB+'Nav_Record'), (22460, NE+'DeleteTrack'), (22464, PB+'Instrument Change'),
 (32771, IE+'Invert Color'), (32805, IE+'Crop Region'), (32807, NE+'Back Page'), (32808, NE+'Next Page'),
 (32809, PB+'VST Sounds'), (32819, TB+'Nav_Scan'), (32820, TB+'Nav_Score'), (32834, NE+'Insert'), (32836, NE+'Delete'),
 (32851, TL+'Hidden Objects'), (32853, TL+'Unify Key Time'), (32946, TL+'System Manager'), (32855, NE+'Selector'), (32863, IO+'Recognize'),
 (32867, IO+'Scan'), (32872, PB+'Playback Console'), (32877, TB+'Nav_MIDI'), (32914, TW+'Task_BrowseFiles'),
 (32924, TB+'ShuttleToggle'), (32925, IO+'Burn to CD'), (32935, MC+'MiniConsole'), (32957, NE+'Reposition'),
 (32988, TB+'Velocity'), (32989, TB+'Tempo'), (33131, PB+'Piano_Roll'), (33132, PB+'Event_List'), (33133, TB+'MIDIView'),
 (33134, PB+'Karaoke'), (33159, TL+'NarrowButtonLeft'), (33162, TL+'Hidden Objects_hidden'), (33173, IE+'Adjust Gray'),
 (33174, PB+'Drum Pattern'), (33176, TB+'RecordNewTrack'), (33186, NE+'Properties'), (33194, IE+'Line Width'),
 (33207, TB+'pp_hand'), (34103, IO+'Save'), (34107, IE+'Erase'), (34109, TL+'Reset Workspace'), (34110, NE+'Undo'),
 (34111, TL+'Redo'), (57600, IO+'New'), (57601, IO+'Open'), (57603, IO+'Save'), (57607, IE+'Print'), (57634, TB+'Copy'),
 (57635, TB+'Cut'), (57637, TB+'Paste'), (57643, NE+'Undo'), (57644, TL+'Redo'), (57651, TL+'Tile Windows'),
 (63505, TL+'Auto Space'), (63506, TL+'Auto Beam'), (63528, TW+'Task_ImageEdit'), (63529, TW+'Task_OpenRecent'),
 (63530, TW+'Task_ImportMidiFile'), (64349, PAL+'openSelector'), (64703, PAL+'LastSelected'), (64719, IO+'Export to MP3'),
 (647958, ':/icons/guch/guch_fret'), (647959, ':/icons/guch/guch_dot'), (647960, ':/icons/guch/guch_x'),
 (647961, ':/icons/guch/guch_arc'), (647962, ':/icons/guch/guch_copy'), (647963, ':/icons/guch/guch_paste'),
 (647964, TB+'pp_printer'), (647965, TB+'pp_zoom'), (647966, TB+'print_preview/ClosePrintPreview'), (648007, TW+'Task_Help'),
]
special_white = {NE+'Undo': TL+'Undo_white', TL+'Hidden Objects': TL+'Hidden Objects_hidden_white'}
for cmd, b in simple:
    add(cmd, tri(b, white=special_white.get(b)))
add(32863, tri(TW+'Task_Recog')); add(32867, tri(TW+'Task_Scan')); add(57600, tri(TW+'Task_New'))
def voice(cmd, base):
    b = TL + base
    ids = sorted(byname[b + '_up_over_LM'])
    add(cmd, ([ids[0], ids[1], one(b+'_down_LM'), one(b+'_grey_LM'),
               one(b+'_up_over_DM'), one(b+'_up_over_DM'), one(b+'_down_DM'), one(b+'_grey_DM')], b))
voice(33189, 'Show Voices'); voice(32839, 'Voice 1 Overide'); voice(647906, 'Voice 2 Overide')
voice(647907, 'Voice 3 Overide'); voice(647908, 'Voice 4 Overide')
add(41096, ([41096]*8, PAL+'empty_small')); add(41744, ([41744]*8, PAL+'empty_large'))
add(64271, ([879, 879, 878, 880, 878, 878, 878, 880], 'none (878-880)'))
add(64275, ([883, 883, 882, 884, 882, 882, 882, 884], 'none (882-884)'))
add(647967, four(MD2 + 'arrow')); add(647968, ([20815, 64266, 20814, 64267, 647955, 64266, 647954, 64267], MD+'option'))
add(647970, four(MD + 'play')); add(647971, four(MD + 'stop')); add(647972, four(MD + 'rewind'))
add(647973, four(MD2 + 'btnSettings')); add(647988, four(MD2 + 'btnLock'))
# palette set
prow = []
lsmap = {}
for cmd in list(range(16447,16498)) + list(range(16504,16529)) + [16546,16547,16552,16554,16555,16558,16559,16560,16562,16578]:
    b = tools[cmd]
    prow.append((cmd, tri(b + '_ls')))
    if cmd in (16467, 16513, 16522, 16527): prow.append((cmd, tri(b + '_ls')))
recs = sum(len(v) for v in main.values())
print('command pictures: main commands', len(main), 'records', recs, 'palette rows', len(prow), 'palette cmds', len(set(c for c, _ in prow)), file=sys.stderr)
out = ['// Command picture records: command id, columns 0-7 (light normal, hover, on,',
       '// disabled, then dark), picture. Written by tools/gen_command_icons.py',
       '// from the resource image table.', '// clang-format off']
out.append('#define BV_ICONS_MAIN \\')
for cmd in sorted(main):
    for rec, name in main[cmd]:
        out.append('    {%d, {%s}}, /* %s */ \\' % (cmd, ', '.join(map(str, rec)), name.replace('*/', '')))
out.append('\n#define BV_ICONS_PALETTE \\')
for cmd, (rec, name) in prow:
    out.append('    {%d, {%s}}, /* %s */ \\' % (cmd, ', '.join(map(str, rec)), name))
out.append('\n// clang-format on')
open(sys.argv[2], 'w').write('\n'.join(out) + '\n')
