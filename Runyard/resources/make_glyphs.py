#!/usr/bin/env python3
# The app's symbol glyphs: single-colour drawings on a 24-unit grid. Black is ink, white cuts holes
# into the ink (the app tints the ink when it draws a glyph). Writes glyphs/<name>.svg and icons.qrc
# (with any badges/<asset>.svg that override a monogram). Run it after changing a drawing.
import math, os
HERE=os.path.dirname(os.path.abspath(__file__))
OUT=os.path.join(HERE,'glyphs')
def svg(body):
    return '<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">\n' + body.strip() + '\n</svg>\n'
def stroke(inner, width=2): return f'<g stroke="#000" fill="none" stroke-width="{width}" stroke-linecap="round" stroke-linejoin="round">{inner}</g>'
def knock(inner, width=2): return f'<g stroke="#fff" fill="none" stroke-width="{width}" stroke-linecap="round" stroke-linejoin="round">{inner}</g>'
def fill(inner): return f'<g fill="#000" stroke="none">{inner}</g>'
def gear(cx, cy, r_out, r_in, teeth, hole, tooth_frac=0.5):
    pts=[]
    n=teeth
    for i in range(n):
        a0=2*math.pi*i/n
        step=2*math.pi/n
        half=step*tooth_frac/2
        # outer plateau centred on a0, inner valley between
        for a,r in ((a0-half*0.8,r_out),(a0+half*0.8,r_out),(a0+half*1.25,r_in),(a0+step-half*1.25,r_in)):
            pts.append((cx+r*math.cos(a), cy+r*math.sin(a)))
    d='M'+' L'.join(f'{x:.2f} {y:.2f}' for x,y in pts)+' Z'
    return d
def star(cx,cy,ro,ri,n=5,rot=-90):
    pts=[]
    for i in range(2*n):
        r=ro if i%2==0 else ri
        a=math.radians(rot+180*i/n)
        pts.append((cx+r*math.cos(a),cy+r*math.sin(a)))
    return 'M'+' L'.join(f'{x:.2f} {y:.2f}' for x,y in pts)+' Z'
def sparkle(cx,cy,r,k=0.18):
    # four-pointed star with concave sides
    q=r*k
    return (f'M{cx} {cy-r} Q{cx+q} {cy-q} {cx+r} {cy} Q{cx+q} {cy+q} {cx} {cy+r} '
            f'Q{cx-q} {cy+q} {cx-r} {cy} Q{cx-q} {cy-q} {cx} {cy-r} Z')

G={}
G['chevron.left.forwardslash.chevron.right']=stroke('<polyline points="7.5,7 2.5,12 7.5,17"/><polyline points="16.5,7 21.5,12 16.5,17"/><line x1="13.8" y1="4.5" x2="10.2" y2="19.5"/>')
G['cube.box']=stroke('<path d="M12 2.5 L20.5 7 V17 L12 21.5 L3.5 17 V7 Z"/><path d="M3.5 7 L12 11.5 L20.5 7"/><path d="M12 11.5 V21.5"/>')
G['shippingbox']=stroke('<path d="M12 2.5 L20.5 7 V17 L12 21.5 L3.5 17 V7 Z"/><path d="M3.5 7 L12 11.5 L20.5 7"/><path d="M12 11.5 V21.5"/><path d="M7.75 4.75 L16.25 9.25 V13"/>')
G['hare']=stroke('<path d="M4 15.5 C4 12 6.5 10 9 10.2 C11 6.8 16 7.5 18.5 10.5 C20.5 12.8 20.2 16.8 17.5 18.5 H8.5"/>'
                 '<path d="M9 10.2 C8 7 8.3 3.5 9.5 3.3 C10.8 3.1 11.2 6.5 10.6 9.2"/>'
                 '<path d="M6.6 10.8 C4.6 8.2 4.3 5 5.4 4.6 C6.6 4.2 7.9 7.2 8.2 10"/>'
                 '<path d="M4 15.5 C4 17.5 5.5 18.5 8.5 18.5"/><path d="M11 18.5 C11.5 16.2 13 15 14.5 15"/>')+fill('<circle cx="6.6" cy="13.6" r="0.9"/><circle cx="20.3" cy="13.2" r="1.3"/>')
G['gearshape']=fill(f'<path fill-rule="evenodd" d="{gear(12,12,10,7.4,8,0)} M15 12 A3 3 0 1 0 9 12 A3 3 0 1 0 15 12 Z"/>')
G['gear']=fill(f'<path fill-rule="evenodd" d="{gear(12,12,10,7.8,12,0,0.45)} M15.2 12 A3.2 3.2 0 1 0 8.8 12 A3.2 3.2 0 1 0 15.2 12 Z"/>')
G['gearshape.2']=fill(f'<path fill-rule="evenodd" d="{gear(9,9,7.6,5.6,8,0)} M11.2 9 A2.2 2.2 0 1 0 6.8 9 A2.2 2.2 0 1 0 11.2 9 Z"/>') + \
    knock(f'<circle cx="16.5" cy="16.5" r="6.8"/>',2.2) + \
    fill(f'<path fill-rule="evenodd" d="{gear(16.5,16.5,5.8,4.3,7,0)} M18.1 16.5 A1.6 1.6 0 1 0 14.9 16.5 A1.6 1.6 0 1 0 18.1 16.5 Z"/>')
G['cup.and.saucer']=stroke('<path d="M5 6 H16 V11 A5.5 5.5 0 0 1 5 11 Z"/><path d="M16 7.5 H17.5 A2.5 2.5 0 0 1 17.5 12.5 H15.6"/><path d="M3 19.5 H20"/><path d="M8 3 V3.6 M11 2.5 V3.6"/>')
G['square.grid.3x3']=stroke(''.join(f'<rect x="{x}" y="{y}" width="5" height="5" rx="1"/>' for x in (3,9.5,16) for y in (3,9.5,16)),1.6)
G['hammer']=stroke('<path d="M10.5 10.5 L19.8 19.8"/>',2.8)+fill('<path d="M1.88 11.50 L11.50 1.88 L15.32 5.70 L5.70 15.32 Z"/>')
G['square.stack.3d.up']=stroke('<path d="M12 3 L21 7.5 L12 12 L3 7.5 Z"/><path d="M3 12 L12 16.5 L21 12"/><path d="M3 16.5 L12 21 L21 16.5"/>')
G['server.rack']=stroke('<rect x="3" y="3" width="18" height="5" rx="1.5"/><rect x="3" y="9.5" width="18" height="5" rx="1.5"/><rect x="3" y="16" width="18" height="5" rx="1.5"/><path d="M11 5.5 H17.5 M11 12 H17.5 M11 18.5 H17.5"/>',1.7)+fill('<circle cx="6.5" cy="5.5" r="1"/><circle cx="6.5" cy="12" r="1"/><circle cx="6.5" cy="18.5" r="1"/>')
G['cloud']=stroke('<path d="M7 18.5 H17.5 A4 4 0 0 0 18.2 10.56 A6 6 0 0 0 6.6 9.3 A4.6 4.6 0 0 0 7 18.5 Z"/>')
G['globe']=stroke('<circle cx="12" cy="12" r="9"/><ellipse cx="12" cy="12" rx="4" ry="9"/><path d="M3 12 H21 M4.6 7 H19.4 M4.6 17 H19.4"/>',1.7)
G['network']=stroke('<circle cx="12" cy="4.5" r="2.5"/><circle cx="4.5" cy="19" r="2.5"/><circle cx="19.5" cy="19" r="2.5"/><path d="M12 7 V12 M12 12 L6.3 17.2 M12 12 L17.7 17.2 M7 19 H17"/>')
G['cylinder']=stroke('<ellipse cx="12" cy="6" rx="7.5" ry="3"/><path d="M4.5 6 V18 A7.5 3 0 0 0 19.5 18 V6"/>')
G['arrow.triangle.branch']=stroke('<circle cx="7" cy="5" r="2.2"/><circle cx="7" cy="19" r="2.2"/><circle cx="17" cy="6.5" r="2.2"/><path d="M7 7.2 V16.8"/><path d="M17 8.7 C17 13 7 11.5 7 16.5"/>')
G['terminal']=stroke('<rect x="2.5" y="4" width="19" height="16" rx="3"/><polyline points="7,9 10,12 7,15"/><path d="M12.5 15.5 H17"/>')
G['terminal.fill']=fill('<rect x="2" y="3.5" width="20" height="17" rx="3.5"/>')+knock('<polyline points="7,9 10,12 7,15"/><path d="M12.5 15.5 H17"/>')
G['film']=stroke('<rect x="3.5" y="3" width="17" height="18" rx="2"/><path d="M7.5 3 V21 M16.5 3 V21 M3.5 7.5 H7.5 M3.5 12 H7.5 M3.5 16.5 H7.5 M16.5 7.5 H20.5 M16.5 12 H20.5 M16.5 16.5 H20.5"/>',1.7)
G['checkmark.circle']=stroke('<circle cx="12" cy="12" r="9"/><polyline points="8,12.5 11,15.5 16.5,9"/>')
G['checkmark.circle.fill']=fill('<circle cx="12" cy="12" r="10"/>')+knock('<polyline points="7.5,12.5 10.8,15.8 16.5,8.8"/>',2.2)
G['folder']=stroke('<path d="M3 7 A2 2 0 0 1 5 5 H9.5 L11.5 7 H19 A2 2 0 0 1 21 9 V17 A2 2 0 0 1 19 19 H5 A2 2 0 0 1 3 17 Z"/><path d="M3 10 H21"/>')
G['pencil']=stroke('<path d="M4 20 L5 15.5 L15.5 5 A2.12 2.12 0 0 1 18.5 5 L19 5.5 A2.12 2.12 0 0 1 19 8.5 L8.5 19 Z"/><path d="M13.5 7 L17 10.5"/>')
G['doc.text']=stroke('<path d="M14 3 H7 A1.5 1.5 0 0 0 5.5 4.5 V19.5 A1.5 1.5 0 0 0 7 21 H17 A1.5 1.5 0 0 0 18.5 19.5 V7.5 Z"/><path d="M14 3 V7.5 H18.5"/><path d="M8.5 12 H15.5 M8.5 15 H15.5 M8.5 18 H13"/>',1.7)
G['arrow.down.doc']=stroke('<path d="M14 3 H7 A1.5 1.5 0 0 0 5.5 4.5 V19.5 A1.5 1.5 0 0 0 7 21 H17 A1.5 1.5 0 0 0 18.5 19.5 V7.5 Z"/><path d="M14 3 V7.5 H18.5"/><path d="M12 10 V17.5"/><polyline points="9,14.8 12,17.8 15,14.8"/>',1.7)
G['doc.on.doc']=stroke('<rect x="8.5" y="8" width="12" height="13.5" rx="2"/><path d="M15.5 8 V5 A2 2 0 0 0 13.5 3 H5.5 A2 2 0 0 0 3.5 5 V14.5 A2 2 0 0 0 5.5 16.5 H8.5"/>',1.8)
G['wrench.and.screwdriver']=stroke('<path d="M14.5 14.5 L19.5 19.5"/>',3.6)+stroke('<path d="M5 5 L14.5 14.5"/>',1.6)+stroke('<path d="M4 4.5 L5.5 3.5 L6.5 5 L5 6 Z"/>',1.4)+ \
    stroke('<path d="M15.2 8.8 L5 19"/>',2.6)+stroke('<path d="M14.4 6.6 A3.9 3.9 0 0 1 19.6 3.2 L17.3 5.5 L18.5 6.7 L20.8 4.4 A3.9 3.9 0 0 1 17.4 9.6"/>',1.8)
G['play']=stroke('<path d="M7 4.5 L19 12 L7 19.5 Z"/>')
G['play.fill']=fill('<path d="M6.2 3.6 Q6.2 2.7 7.1 3.2 L19.6 11.2 Q20.4 12 19.6 12.8 L7.1 20.8 Q6.2 21.3 6.2 20.4 Z"/>')
G['stop.fill']=fill('<rect x="4.5" y="4.5" width="15" height="15" rx="2.8"/>')
G['clock']=stroke('<circle cx="12" cy="12" r="9"/><path d="M12 7 V12 L15.5 14"/>')
G['bolt']=stroke('<path d="M13.5 2.5 L5 13.5 H11.5 L10.5 21.5 L19 10.5 H12.5 Z"/>')
G['leaf']=stroke('<path d="M5 19 C4 10 9.5 4.5 20 4 C20.5 14 14.5 20 5 19 Z"/><path d="M4.5 19.5 L13 11"/>')
G['star']=stroke(f'<path d="{star(12,12.6,9.6,4.1)}"/>',1.8)
G['mic']=stroke('<rect x="9" y="2.5" width="6" height="12" rx="3"/><path d="M5.5 11.5 A6.5 6.5 0 0 0 18.5 11.5"/><path d="M12 18 V21.5 M8.5 21.5 H15.5"/>')
G['plus']=stroke('<path d="M12 5 V19 M5 12 H19"/>',2.2)
G['square.and.arrow.down']=stroke('<path d="M8.5 9.5 H7 A1.5 1.5 0 0 0 5.5 11 V19.5 A1.5 1.5 0 0 0 7 21 H17 A1.5 1.5 0 0 0 18.5 19.5 V11 A1.5 1.5 0 0 0 17 9.5 H15.5"/><path d="M12 2.5 V15"/><polyline points="8.5,11.5 12,15 15.5,11.5"/>')
G['arrow.clockwise']=stroke('<path d="M12 4.5 A7.5 7.5 0 1 0 19.5 12"/><polyline points="9.2,1.8 12,4.5 9.2,7.2"/>')
G['clock.arrow.circlepath']=stroke('<path d="M4.5 12 A7.5 7.5 0 1 0 6.7 6.7 L4.5 8.9"/><polyline points="4.2,4.8 4.2,9.2 8.6,9.2"/><path d="M12 8 V12 L14.8 13.8"/>')
G['xmark']=stroke('<path d="M6 6 L18 18 M18 6 L6 18"/>',2.2)
G['checkmark']=stroke('<polyline points="4.5,12.5 9.5,17.5 19.5,6.5"/>',2.2)
G['sparkles']=fill(f'<path d="{sparkle(9.5,13.5,7.5)}"/><path d="{sparkle(18,5.5,3.5)}"/><path d="{sparkle(18.5,18.5,2.7)}"/>')
G['exclamationmark.triangle']=stroke('<path d="M10.3 4 A2 2 0 0 1 13.7 4 L21.2 17.5 A2 2 0 0 1 19.5 20.5 H4.5 A2 2 0 0 1 2.8 17.5 Z"/><path d="M12 9.5 V13.5"/>')+fill('<circle cx="12" cy="17" r="1.2"/>')
G['exclamationmark.triangle.fill']=fill('<path d="M10.3 3.2 A2 2 0 0 1 13.7 3.2 L22 18 A2 2 0 0 1 20.3 21 H3.7 A2 2 0 0 1 2 18 Z"/>')+knock('<path d="M12 9 V13.8"/>',2.2)+'<circle cx="12" cy="17.3" r="1.3" fill="#fff"/>'
G['magnifyingglass']=stroke('<circle cx="10.5" cy="10.5" r="6.5"/><path d="M15.3 15.3 L20.5 20.5"/>',2.2)
G['xmark.circle.fill']=fill('<circle cx="12" cy="12" r="10"/>')+knock('<path d="M8.5 8.5 L15.5 15.5 M15.5 8.5 L8.5 15.5"/>',2.2)
G['minus.circle']=stroke('<circle cx="12" cy="12" r="9"/><path d="M8 12 H16"/>')
G['plus.circle']=stroke('<circle cx="12" cy="12" r="9"/><path d="M8 12 H16 M12 8 V16"/>')
G['arrow.up.forward']=stroke('<path d="M6.5 17.5 L17 7"/><polyline points="8.5,6.5 17.5,6.5 17.5,15.5"/>',2.2)
G['chevron.up']=stroke('<polyline points="5.5,15.5 12,9 18.5,15.5"/>',2.4)
G['chevron.down']=stroke('<polyline points="5.5,8.5 12,15 18.5,8.5"/>',2.4)
G['externaldrive']=stroke('<rect x="2.5" y="6.5" width="19" height="11" rx="2.5"/><path d="M2.5 12.5 H21.5"/>',1.8)+fill('<circle cx="17.5" cy="15" r="1"/>')
G['questionmark.circle']=stroke('<circle cx="12" cy="12" r="9"/><path d="M9.3 9.4 A2.8 2.8 0 1 1 13.2 12 C12.4 12.4 12 12.9 12 13.8 V14.2"/>')+fill('<circle cx="12" cy="17.2" r="1.2"/>')
G['info.circle.fill']=fill('<circle cx="12" cy="12" r="10"/>')+knock('<path d="M12 11 V17"/>',2.4)+'<circle cx="12" cy="7.4" r="1.4" fill="#fff"/>'

os.makedirs(OUT,exist_ok=True)
for f in os.listdir(OUT):
    if f.endswith('.svg'): os.remove(os.path.join(OUT,f))
for name,body in G.items():
    open(os.path.join(OUT,name+'.svg'),'w').write(svg(body))
print(len(G))
qrc=['<!DOCTYPE RCC>','<RCC version="1.0">','<qresource prefix="/glyphs">']
for name in sorted(G): qrc.append(f'  <file alias="{name}.svg">glyphs/{name}.svg</file>')
qrc.append('</qresource>')
badges=sorted(f for f in os.listdir(os.path.join(HERE,'badges')) if f.endswith('.svg')) if os.path.isdir(os.path.join(HERE,'badges')) else []
if badges:
    qrc.append('<qresource prefix="/badges">')
    for b in badges: qrc.append(f'  <file alias="{b}">badges/{b}</file>')
    qrc.append('</qresource>')
qrc.append('</RCC>')
open(os.path.join(HERE,'icons.qrc'),'w').write('\n'.join(qrc)+'\n')
