<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en_US">
<context>
    <name>QObject</name>
    <message>
        <source>Refreshing device list.</source>
        <translation>Geräteliste wird aktualisiert.</translation>
    </message>
    <message>
        <source>Device list refreshed</source>
        <translation>Geräteliste aktualisiert</translation>
    </message>
    <message>
        <source>Converting PDF pages to TIFF pages</source>
        <translation>PDF-Seiten werden in TIFF-Seiten umgewandelt</translation>
    </message>
    <message>
        <source>
 Image
Image
Image Files
.tif;.tiff;.bmp;.pdf
Image.Document
Image Document</source>
        <translation>
 Bild
Bild
Bilddateien
.tif;.tiff;.bmp;.pdf
Image.Document
Bilddokument</translation>
    </message>
    <message>
        <source>
 Image not found.

 File: %s
 page: %i</source>
        <translation>
 Bild nicht gefunden.

 Datei: %s
 Seite: %i</translation>
    </message>
    <message>
        <source>
 Mid
Mid Document
MIDI (*.mid)
.mid
Mid.Document
Midi Document</source>
        <translation>
 Mid
Mid-Dokument
MIDI (*.mid)
.mid
Mid.Document
MIDI-Dokument</translation>
    </message>
    <message>
        <source>
 Mid
Mid Document
MIDI (*.mid;*.rmi)
.mid;.midi;.rmi
Mid.Document
Midi Document</source>
        <translation>
 Mid
Mid-Dokument
MIDI (*.mid;*.rmi)
.mid;.midi;.rmi
Mid.Document
MIDI-Dokument</translation>
    </message>
    <message>
        <source>
 Mid
Mid Document
MIDI (*.mid;*.rmi)
.mid;.rmi
Mid.Document
Midi Document</source>
        <translation>
 Mid
Mid-Dokument
MIDI (*.mid;*.rmi)
.mid;.rmi
Mid.Document
MIDI-Dokument</translation>
    </message>
    <message>
        <source>
 Tiff
Tiff Document
TIFF Files (*.tif;*.tiff)
.tif;.tiff
Tiff.Document
Tiff Document</source>
        <translation>
 Tiff
Tiff-Dokument
TIFF-Dateien (*.tif;*.tiff)
.tif;.tiff
Tiff.Document
TIFF-Dokument</translation>
    </message>
    <message>
        <source>
Close Overlay</source>
        <translation>
Überlagerung schließen</translation>
    </message>
    <message>
        <source>
ENF
ENF
ENF Files (*.enf)
.enf
enffile
Enhanced Notation Format</source>
        <translation>
ENF
ENF
ENF-Dateien (*.enf)
.enf
enffile
Enhanced Notation Format</translation>
    </message>
    <message>
        <source>
Show only score (ENF)</source>
        <translation>
Nur Partitur anzeigen (ENF)</translation>
    </message>
    <message>
        <source>
Show score and image (ENF and TIFF)</source>
        <translation>
Partitur und Bild anzeigen (ENF und TIFF)</translation>
    </message>
    <message>
        <source>
View TIFF only</source>
        <translation>
Nur TIFF anzeigen</translation>
    </message>
    <message>
        <source> 10 - Pan</source>
        <translation> 10 - Panorama</translation>
    </message>
    <message>
        <source> 11 - Expression</source>
        <translation> 11 - Ausdruck</translation>
    </message>
    <message>
        <source> 12 - Effect 1</source>
        <translation> 12 - Effekt 1</translation>
    </message>
    <message>
        <source> 13 - Effect 2</source>
        <translation> 13 - Effekt 2</translation>
    </message>
    <message>
        <source> 2 - Breath</source>
        <translation> 2 - Atem</translation>
    </message>
    <message>
        <source> 4 - Foot</source>
        <translation> 4 - Fuß</translation>
    </message>
    <message>
        <source> 6 - Data Entry MSB</source>
        <translation> 6 - Dateneingabe MSB</translation>
    </message>
    <message>
        <source> 64 - Damper pedal</source>
        <translation> 64 - Haltepedal</translation>
    </message>
    <message>
        <source> 65 - Portamento On/Off</source>
        <translation> 65 - Portamento ein/aus</translation>
    </message>
    <message>
        <source> 67 - Soft pedal</source>
        <translation> 67 - Leisepedal</translation>
    </message>
    <message>
        <source> 69 - Hold 2</source>
        <translation> 69 - Halten 2</translation>
    </message>
    <message>
        <source> 7 - Volume</source>
        <translation> 7 - Lautstärke</translation>
    </message>
    <message>
        <source> 70 - Sound 1</source>
        <translation> 70 - Klang 1</translation>
    </message>
    <message>
        <source> 71 - Sound 2</source>
        <translation> 71 - Klang 2</translation>
    </message>
    <message>
        <source> 72 - Sound 3</source>
        <translation> 72 - Klang 3</translation>
    </message>
    <message>
        <source> 73 - Sound 4</source>
        <translation> 73 - Klang 4</translation>
    </message>
    <message>
        <source> 74 - Sound 5</source>
        <translation> 74 - Klang 5</translation>
    </message>
    <message>
        <source> 75 - Sound 6</source>
        <translation> 75 - Klang 6</translation>
    </message>
    <message>
        <source> 76 - Sound 7</source>
        <translation> 76 - Klang 7</translation>
    </message>
    <message>
        <source> 77 - Sound 8</source>
        <translation> 77 - Klang 8</translation>
    </message>
    <message>
        <source> 78 - Sound 9</source>
        <translation> 78 - Klang 9</translation>
    </message>
    <message>
        <source> 79 - Sound 10</source>
        <translation> 79 - Klang 10</translation>
    </message>
    <message>
        <source> 91 - Effects 1</source>
        <translation> 91 - Effekte 1</translation>
    </message>
    <message>
        <source> 92 - Effects 2</source>
        <translation> 92 - Effekte 2</translation>
    </message>
    <message>
        <source> 93 - Effects 3</source>
        <translation> 93 - Effekte 3</translation>
    </message>
    <message>
        <source> 94 - Effects 4</source>
        <translation> 94 - Effekte 4</translation>
    </message>
    <message>
        <source> 95 - Effects 5</source>
        <translation> 95 - Effekte 5</translation>
    </message>
    <message>
        <source> 96 - Data inc</source>
        <translation> 96 - Daten erhöhen</translation>
    </message>
    <message>
        <source> 97 - Data dec</source>
        <translation> 97 - Daten verringern</translation>
    </message>
    <message>
        <source> Deskewing page image ...</source>
        <translation> Seitenbild wird begradigt ...</translation>
    </message>
    <message>
        <source> Page %d / %d</source>
        <translation> Seite %d / %d</translation>
    </message>
    <message>
        <source> Prescanning image ...</source>
        <translation> Bild wird vorgescannt ...</translation>
    </message>
    <message>
        <source> Rehearsal Marks</source>
        <translation> Studierzeichen</translation>
    </message>
    <message>
        <source> Scanning image (page %u of %u) ...</source>
        <translation> Bild wird gescannt (Seite %u von %u) ...</translation>
    </message>
    <message>
        <source> Scanning image ...</source>
        <translation> Bild wird gescannt ...</translation>
    </message>
    <message>
        <source> at position %X</source>
        <translation> an Position %X</translation>
    </message>
    <message>
        <source># Channel Prefix</source>
        <translation># Kanalpräfix</translation>
    </message>
    <message>
        <source># Cue Point</source>
        <translation># Cue-Punkt</translation>
    </message>
    <message>
        <source># Device</source>
        <translation># Gerät</translation>
    </message>
    <message>
        <source># Key Signature</source>
        <translation># Tonart</translation>
    </message>
    <message>
        <source># Lyric</source>
        <translation># Liedtext</translation>
    </message>
    <message>
        <source># Number</source>
        <translation># Nummer</translation>
    </message>
    <message>
        <source># Port Prefix</source>
        <translation># Portpräfix</translation>
    </message>
    <message>
        <source># Program</source>
        <translation># Programm</translation>
    </message>
    <message>
        <source># SMPTE Offset</source>
        <translation># SMPTE-Offset</translation>
    </message>
    <message>
        <source># Sequencer Specyfic</source>
        <translation># Sequenzerspezifisch</translation>
    </message>
    <message>
        <source># Time Signature</source>
        <translation># Taktart</translation>
    </message>
    <message>
        <source># Undefined</source>
        <translation># Undefiniert</translation>
    </message>
    <message>
        <source>%1 cannot be found.
Check that the folder and the file name are correct.</source>
        <translation>%1 kann nicht gefunden werden.
Prüfen Sie, ob der Ordner und der Dateiname richtig sind.</translation>
    </message>
    <message>
        <source>%1 cannot be opened: its content is damaged or not in the expected format.</source>
        <translation>%1 kann nicht geöffnet werden: Der Inhalt ist beschädigt oder nicht im erwarteten Format.</translation>
    </message>
    <message>
        <source>%1 cannot be read: access is denied or the file is used by another program.</source>
        <translation>%1 kann nicht gelesen werden: Der Zugriff wurde verweigert oder die Datei wird von einem anderen Programm verwendet.</translation>
    </message>
    <message>
        <source>%1 cannot be saved: the file is read-only or used by another program.</source>
        <translation>%1 kann nicht gespeichert werden: Die Datei ist schreibgeschützt oder wird von einem anderen Programm verwendet.</translation>
    </message>
    <message>
        <source>%1 was not found.</source>
        <translation>%1 wurde nicht gefunden.</translation>
    </message>
    <message>
        <source>%1!
Congratulations!</source>
        <translation>%1!
Herzlichen Glückwunsch!</translation>
    </message>
    <message>
        <source>%s ended abnormally.
Would you like to retrieve your latest job?</source>
        <translation>%s wurde nicht ordnungsgemäß beendet.
Möchten Sie Ihre letzte Arbeit wiederherstellen?</translation>
    </message>
    <message>
        <source>%s has been successfully added to text styles library and can be imported to each ENF document.</source>
        <translation>%s wurde der Textstilbibliothek hinzugefügt und kann in jedes ENF-Dokument importiert werden.</translation>
    </message>
    <message>
        <source>&amp;About </source>
        <translation>&amp;Über </translation>
    </message>
    <message>
        <source>&amp;Acquire...</source>
        <translation>&amp;Einlesen...</translation>
    </message>
    <message>
        <source>&amp;Any...</source>
        <translation>&amp;Beliebig...</translation>
    </message>
    <message>
        <source>&amp;Associate Image Files...</source>
        <translation>Bilddateien &amp;zuordnen...</translation>
    </message>
    <message>
        <source>&amp;Background...</source>
        <translation>&amp;Hintergrund...</translation>
    </message>
    <message>
        <source>&amp;Ball frequency</source>
        <translation>&amp;Ballfrequenz</translation>
    </message>
    <message>
        <source>&amp;Beam Notes	B</source>
        <translation>Noten &amp;balken	B</translation>
    </message>
    <message>
        <source>&amp;Black</source>
        <translation>&amp;Schwarz</translation>
    </message>
    <message>
        <source>&amp;Brace</source>
        <translation>&amp;Geschweifte Klammer</translation>
    </message>
    <message>
        <source>&amp;Bracketing</source>
        <translation>&amp;Klammerung</translation>
    </message>
    <message>
        <source>&amp;Brush</source>
        <translation>&amp;Pinsel</translation>
    </message>
    <message>
        <source>&amp;Cascade</source>
        <translation>&amp;Überlappend</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>S&amp;chließen</translation>
    </message>
    <message>
        <source>&amp;Colors</source>
        <translation>&amp;Farben</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Kopieren</translation>
    </message>
    <message>
        <source>&amp;Crop</source>
        <translation>&amp;Zuschneiden</translation>
    </message>
    <message>
        <source>&amp;Current lyric...</source>
        <translation>&amp;Aktueller Liedtext...</translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation>&amp;Löschen</translation>
    </message>
    <message>
        <source>&amp;Delete Selected Articulations	G</source>
        <translation>Ausgewählte Artikulationen &amp;löschen	G</translation>
    </message>
    <message>
        <source>&amp;Deskew</source>
        <translation>&amp;Begradigen</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Bearbeiten</translation>
    </message>
    <message>
        <source>&amp;Enf View</source>
        <translation>&amp;ENF-Ansicht</translation>
    </message>
    <message>
        <source>&amp;Event List</source>
        <translation>&amp;Ereignisliste</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;File Settings...</source>
        <translation>&amp;Dateieinstellungen...</translation>
    </message>
    <message>
        <source>&amp;Flip Stem	S</source>
        <translation>Hals &amp;umkehren	S</translation>
    </message>
    <message>
        <source>&amp;Format Score...</source>
        <translation>Partitur &amp;formatieren...</translation>
    </message>
    <message>
        <source>System Manager...</source>
        <translation>System-Manager...</translation>
    </message>
    <message>
        <source>&amp;Go To...</source>
        <translation>&amp;Gehe zu...</translation>
    </message>
    <message>
        <source>&amp;Grand Staff</source>
        <translation>&amp;Akkolade</translation>
    </message>
    <message>
        <source>&amp;Hand	Shift+H</source>
        <translation>&amp;Hand	Shift+H</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>&amp;Horizontally</source>
        <translation>&amp;Horizontal</translation>
    </message>
    <message>
        <source>&amp;Image View</source>
        <translation>&amp;Bildansicht</translation>
    </message>
    <message>
        <source>&amp;Insert	C</source>
        <translation>&amp;Einfügen	C</translation>
    </message>
    <message>
        <source>&amp;Invert</source>
        <translation>&amp;Invertieren</translation>
    </message>
    <message>
        <source>&amp;Larger</source>
        <translation>&amp;Größer</translation>
    </message>
    <message>
        <source>&amp;Left</source>
        <translation>&amp;Links</translation>
    </message>
    <message>
        <source>&amp;Line</source>
        <translation>&amp;Linie</translation>
    </message>
    <message>
        <source>&amp;Line Width</source>
        <translation>&amp;Linienbreite</translation>
    </message>
    <message>
        <source>&amp;Lyric text...</source>
        <translation>&amp;Liedtext...</translation>
    </message>
    <message>
        <source>&amp;Lyrics...</source>
        <translation>&amp;Liedtext...</translation>
    </message>
    <message>
        <source>&amp;Medium</source>
        <translation>&amp;Mittel</translation>
    </message>
    <message>
        <source>&amp;New</source>
        <translation>&amp;Neu</translation>
    </message>
    <message>
        <source>&amp;Next Page</source>
        <translation>&amp;Nächste Seite</translation>
    </message>
    <message>
        <source>&amp;None</source>
        <translation>&amp;Keine</translation>
    </message>
    <message>
        <source>&amp;Normalize Velocity</source>
        <translation>Anschlagstärke &amp;normalisieren</translation>
    </message>
    <message>
        <source>&amp;Opaque</source>
        <translation>&amp;Deckend</translation>
    </message>
    <message>
        <source>&amp;Open...</source>
        <translation>Ö&amp;ffnen...</translation>
    </message>
    <message>
        <source>&amp;Options</source>
        <translation>&amp;Optionen</translation>
    </message>
    <message>
        <source>&amp;Overview</source>
        <translation>Ü&amp;bersicht</translation>
    </message>
    <message>
        <source>&amp;Paste</source>
        <translation>&amp;Einfügen</translation>
    </message>
    <message>
        <source>&amp;Pen Color</source>
        <translation>&amp;Stiftfarbe</translation>
    </message>
    <message>
        <source>&amp;Piano Roll</source>
        <translation>&amp;Pianorolle</translation>
    </message>
    <message>
        <source>&amp;Play	Space</source>
        <translation>&amp;Wiedergabe	Leertaste</translation>
    </message>
    <message>
        <source>&amp;Playback</source>
        <translation>&amp;Wiedergabe</translation>
    </message>
    <message>
        <source>&amp;Playback console...</source>
        <translation>&amp;Wiedergabekonsole...</translation>
    </message>
    <message>
        <source>&amp;Previous Page</source>
        <translation>&amp;Vorherige Seite</translation>
    </message>
    <message>
        <source>&amp;Print...</source>
        <translation>&amp;Drucken...</translation>
    </message>
    <message>
        <source>&amp;Properties	Esc</source>
        <translation>&amp;Eigenschaften	Esc</translation>
    </message>
    <message>
        <source>&amp;Recognize...</source>
        <translation>&amp;Erkennen...</translation>
    </message>
    <message>
        <source>&amp;Redo</source>
        <translation>&amp;Wiederholen</translation>
    </message>
    <message>
        <source>&amp;Reset Velocity</source>
        <translation>Anschlagstärke &amp;zurücksetzen</translation>
    </message>
    <message>
        <source>&amp;Rewind	,</source>
        <translation>&amp;Zurückspulen	,</translation>
    </message>
    <message>
        <source>&amp;Right</source>
        <translation>&amp;Rechts</translation>
    </message>
    <message>
        <source>&amp;Rotate</source>
        <translation>&amp;Drehen</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>&amp;Speichern</translation>
    </message>
    <message>
        <source>&amp;Scan Music</source>
        <translation>Noten &amp;scannen</translation>
    </message>
    <message>
        <source>&amp;Scrolling</source>
        <translation>B&amp;ildlauf</translation>
    </message>
    <message>
        <source>&amp;Select Scanner...</source>
        <translation>Scanner &amp;wählen...</translation>
    </message>
    <message>
        <source>&amp;Selection</source>
        <translation>&amp;Auswahl</translation>
    </message>
    <message>
        <source>&amp;Set Voice</source>
        <translation>&amp;Stimme festlegen</translation>
    </message>
    <message>
        <source>&amp;Show</source>
        <translation>&amp;Anzeigen</translation>
    </message>
    <message>
        <source>&amp;Smaller</source>
        <translation>&amp;Kleiner</translation>
    </message>
    <message>
        <source>&amp;Smart</source>
        <translation>&amp;Automatisch</translation>
    </message>
    <message>
        <source>&amp;Snap to</source>
        <translation>&amp;Einrasten an</translation>
    </message>
    <message>
        <source>&amp;Special</source>
        <translation>&amp;Spezial</translation>
    </message>
    <message>
        <source>&amp;Stop</source>
        <translation>&amp;Stopp</translation>
    </message>
    <message>
        <source>&amp;Swap Stems	L</source>
        <translation>Hälse &amp;tauschen	L</translation>
    </message>
    <message>
        <source>&amp;Text size</source>
        <translation>&amp;Textgröße</translation>
    </message>
    <message>
        <source>&amp;Tile</source>
        <translation>&amp;Nebeneinander</translation>
    </message>
    <message>
        <source>&amp;Transparent</source>
        <translation>&amp;Transparent</translation>
    </message>
    <message>
        <source>&amp;Undo</source>
        <translation>&amp;Rückgängig</translation>
    </message>
    <message>
        <source>&amp;Unify Signatures...	U</source>
        <translation>Vorzeichen &amp;vereinheitlichen...	U</translation>
    </message>
    <message>
        <source>&amp;Velocity</source>
        <translation>&amp;Anschlagstärke</translation>
    </message>
    <message>
        <source>&amp;Velocity/Duration...</source>
        <translation>&amp;Anschlagstärke/Dauer...</translation>
    </message>
    <message>
        <source>&amp;Vertical Alignment	Y</source>
        <translation>&amp;Vertikal ausrichten	Y</translation>
    </message>
    <message>
        <source>&amp;Vertically</source>
        <translation>&amp;Vertikal</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Ansicht</translation>
    </message>
    <message>
        <source>&amp;White</source>
        <translation>&amp;Weiß</translation>
    </message>
    <message>
        <source>&amp;Window</source>
        <translation>&amp;Fenster</translation>
    </message>
    <message>
        <source>&amp;Zoom</source>
        <translation>&amp;Zoom</translation>
    </message>
    <message>
        <source>----- Custom Layouts -----</source>
        <translation>----- Benutzerdefinierte Layouts -----</translation>
    </message>
    <message>
        <source>1 part / system</source>
        <translation>1 Stimme / System</translation>
    </message>
    <message>
        <source>10-tuplets</source>
        <translation>10-tolen</translation>
    </message>
    <message>
        <source>11-tuplets</source>
        <translation>11-tolen</translation>
    </message>
    <message>
        <source>12-tuplets</source>
        <translation>12-tolen</translation>
    </message>
    <message>
        <source>128th</source>
        <translation>Hundertachtundzwanzigstel</translation>
    </message>
    <message>
        <source>13-tuplets</source>
        <translation>13-tolen</translation>
    </message>
    <message>
        <source>14-tuplets</source>
        <translation>14-tolen</translation>
    </message>
    <message>
        <source>15-tuplets</source>
        <translation>15-tolen</translation>
    </message>
    <message>
        <source>192 kbit/s (Common, high quality)</source>
        <translation>192 kbit/s (verbreitet, hohe Qualität)</translation>
    </message>
    <message>
        <source>1st System Abbreviations</source>
        <translation>Abkürzungen im 1. System</translation>
    </message>
    <message>
        <source>1st hidden voice</source>
        <translation>1. ausgeblendete Stimme</translation>
    </message>
    <message>
        <source>1st voice</source>
        <translation>1. Stimme</translation>
    </message>
    <message>
        <source>2 parts / system</source>
        <translation>2 Stimmen / System</translation>
    </message>
    <message>
        <source>224 kbit/s (High quality)</source>
        <translation>224 kbit/s (hohe Qualität)</translation>
    </message>
    <message>
        <source>256 kbit/s (Highest)</source>
        <translation>256 kbit/s (höchste)</translation>
    </message>
    <message>
        <source>2nd hidden voice</source>
        <translation>2. ausgeblendete Stimme</translation>
    </message>
    <message>
        <source>2nd staff</source>
        <translation>2. Notenzeile</translation>
    </message>
    <message>
        <source>2nd voice</source>
        <translation>2. Stimme</translation>
    </message>
    <message>
        <source>3 parts / system</source>
        <translation>3 Stimmen / System</translation>
    </message>
    <message>
        <source>32nd</source>
        <translation>Zweiunddreißigstel</translation>
    </message>
    <message>
        <source>32nd Triplet</source>
        <translation>Zweiunddreißigsteltriole</translation>
    </message>
    <message>
        <source>3rd hidden voice</source>
        <translation>3. ausgeblendete Stimme</translation>
    </message>
    <message>
        <source>3rd staff</source>
        <translation>3. Notenzeile</translation>
    </message>
    <message>
        <source>3rd voice</source>
        <translation>3. Stimme</translation>
    </message>
    <message>
        <source>4 parts / system</source>
        <translation>4 Stimmen / System</translation>
    </message>
    <message>
        <source>4th hidden voice</source>
        <translation>4. ausgeblendete Stimme</translation>
    </message>
    <message>
        <source>4th staff</source>
        <translation>4. Notenzeile</translation>
    </message>
    <message>
        <source>4th voice</source>
        <translation>4. Stimme</translation>
    </message>
    <message>
        <source>5th Saw Wave</source>
        <translation>Quinten-Sägezahn</translation>
    </message>
    <message>
        <source>64th</source>
        <translation>Vierundsechzigstel</translation>
    </message>
    <message>
        <source>&lt;default&gt;</source>
        <translation>&lt;Standard&gt;</translation>
    </message>
    <message>
        <source>@ Breath</source>
        <translation>@ Atem</translation>
    </message>
    <message>
        <source>@ Breath LSB</source>
        <translation>@ Atem LSB</translation>
    </message>
    <message>
        <source>@ Ctrl1 (Variation)</source>
        <translation>@ Ctrl1 (Variante)</translation>
    </message>
    <message>
        <source>@ Ctrl2 (Timbre)</source>
        <translation>@ Ctrl2 (Klangfarbe)</translation>
    </message>
    <message>
        <source>@ Ctrl3 (Release time)</source>
        <translation>@ Ctrl3 (Ausklingzeit)</translation>
    </message>
    <message>
        <source>@ Ctrl4 (Attack time)</source>
        <translation>@ Ctrl4 (Anschwellzeit)</translation>
    </message>
    <message>
        <source>@ Ctrl5 (Brightness)</source>
        <translation>@ Ctrl5 (Helligkeit)</translation>
    </message>
    <message>
        <source>@ Damper pedal</source>
        <translation>@ Haltepedal</translation>
    </message>
    <message>
        <source>@ Data</source>
        <translation>@ Daten</translation>
    </message>
    <message>
        <source>@ Data LSB</source>
        <translation>@ Daten LSB</translation>
    </message>
    <message>
        <source>@ Data decrement</source>
        <translation>@ Daten verringern</translation>
    </message>
    <message>
        <source>@ Data increment</source>
        <translation>@ Daten erhöhen</translation>
    </message>
    <message>
        <source>@ Effect 1</source>
        <translation>@ Effekt 1</translation>
    </message>
    <message>
        <source>@ Effect 1 LSB</source>
        <translation>@ Effekt 1 LSB</translation>
    </message>
    <message>
        <source>@ Effect 2</source>
        <translation>@ Effekt 2</translation>
    </message>
    <message>
        <source>@ Effect 2 LSB</source>
        <translation>@ Effekt 2 LSB</translation>
    </message>
    <message>
        <source>@ Effects 1 Depth</source>
        <translation>@ Effekttiefe 1</translation>
    </message>
    <message>
        <source>@ Effects 2 Depth</source>
        <translation>@ Effekttiefe 2</translation>
    </message>
    <message>
        <source>@ Effects 3 Depth</source>
        <translation>@ Effekttiefe 3</translation>
    </message>
    <message>
        <source>@ Effects 4 Depth</source>
        <translation>@ Effekttiefe 4</translation>
    </message>
    <message>
        <source>@ Effects 5 Depth</source>
        <translation>@ Effekttiefe 5</translation>
    </message>
    <message>
        <source>@ Expression</source>
        <translation>@ Ausdruck</translation>
    </message>
    <message>
        <source>@ Expression LSB</source>
        <translation>@ Ausdruck LSB</translation>
    </message>
    <message>
        <source>@ Foot</source>
        <translation>@ Fuß</translation>
    </message>
    <message>
        <source>@ Foot LSB</source>
        <translation>@ Fuß LSB</translation>
    </message>
    <message>
        <source>@ General 1</source>
        <translation>@ Allgemein 1</translation>
    </message>
    <message>
        <source>@ General 1 LSB</source>
        <translation>@ Allgemein 1 LSB</translation>
    </message>
    <message>
        <source>@ General 2</source>
        <translation>@ Allgemein 2</translation>
    </message>
    <message>
        <source>@ General 2 LSB</source>
        <translation>@ Allgemein 2 LSB</translation>
    </message>
    <message>
        <source>@ General 3</source>
        <translation>@ Allgemein 3</translation>
    </message>
    <message>
        <source>@ General 3 LSB</source>
        <translation>@ Allgemein 3 LSB</translation>
    </message>
    <message>
        <source>@ General 4</source>
        <translation>@ Allgemein 4</translation>
    </message>
    <message>
        <source>@ General 4 LSB</source>
        <translation>@ Allgemein 4 LSB</translation>
    </message>
    <message>
        <source>@ General 5</source>
        <translation>@ Allgemein 5</translation>
    </message>
    <message>
        <source>@ General 6</source>
        <translation>@ Allgemein 6</translation>
    </message>
    <message>
        <source>@ General 7</source>
        <translation>@ Allgemein 7</translation>
    </message>
    <message>
        <source>@ General 8</source>
        <translation>@ Allgemein 8</translation>
    </message>
    <message>
        <source>@ Hold 2</source>
        <translation>@ Halten 2</translation>
    </message>
    <message>
        <source>@ Legato footswitch</source>
        <translation>@ Legato-Fußschalter</translation>
    </message>
    <message>
        <source>@ Non-registered LSB</source>
        <translation>@ Nicht registriert LSB</translation>
    </message>
    <message>
        <source>@ Non-registered MSB</source>
        <translation>@ Nicht registriert MSB</translation>
    </message>
    <message>
        <source>@ Pan</source>
        <translation>@ Panorama</translation>
    </message>
    <message>
        <source>@ Pan LSB</source>
        <translation>@ Panorama LSB</translation>
    </message>
    <message>
        <source>@ Pegistered MSB</source>
        <translation>@ Registriert MSB</translation>
    </message>
    <message>
        <source>@ Portamento Ctrl</source>
        <translation>@ Portamento-Strg.</translation>
    </message>
    <message>
        <source>@ Portamento On/Off</source>
        <translation>@ Portamento ein/aus</translation>
    </message>
    <message>
        <source>@ Portamento time</source>
        <translation>@ Portamento-Zeit</translation>
    </message>
    <message>
        <source>@ Portamento time LSB</source>
        <translation>@ Portamento-Zeit LSB</translation>
    </message>
    <message>
        <source>@ Registered LSB</source>
        <translation>@ Registriert LSB</translation>
    </message>
    <message>
        <source>@ Soft pedal</source>
        <translation>@ Leisepedal</translation>
    </message>
    <message>
        <source>@ Sound Ctrl 10</source>
        <translation>@ Klang-Ctrl 10</translation>
    </message>
    <message>
        <source>@ Sound Ctrl 6</source>
        <translation>@ Klang-Ctrl 6</translation>
    </message>
    <message>
        <source>@ Sound Ctrl 7</source>
        <translation>@ Klang-Ctrl 7</translation>
    </message>
    <message>
        <source>@ Sound Ctrl 8</source>
        <translation>@ Klang-Ctrl 8</translation>
    </message>
    <message>
        <source>@ Sound Ctrl 9</source>
        <translation>@ Klang-Ctrl 9</translation>
    </message>
    <message>
        <source>@ Undefined</source>
        <translation>@ Undefiniert</translation>
    </message>
    <message>
        <source>@ Volume</source>
        <translation>@ Lautstärke</translation>
    </message>
    <message>
        <source>@ Volume LSB</source>
        <translation>@ Lautstärke LSB</translation>
    </message>
    <message>
        <source>A Major / F# Minor
A Major / F# Minor</source>
        <translation>A-Dur / fis-Moll
A-Dur / fis-Moll</translation>
    </message>
    <message>
        <source>A critical error occurred. The program has to close.
Your work has been saved in the autosave folder.</source>
        <translation>Ein kritischer Fehler ist aufgetreten. Das Programm muss beendet werden.
Ihre Arbeit wurde im Ordner für automatische Sicherungen gespeichert.</translation>
    </message>
    <message>
        <source>A hardware input/output error</source>
        <translation>Ein Ein-/Ausgabefehler der Hardware</translation>
    </message>
    <message>
        <source>A locking violation occured</source>
        <translation>Eine Sperrverletzung ist aufgetreten</translation>
    </message>
    <message>
        <source>A sharing violation occured</source>
        <translation>Eine Freigabeverletzung ist aufgetreten</translation>
    </message>
    <message>
        <source>Ab Major / F Minor
Ab Major / F Minor</source>
        <translation>As-Dur / f-Moll
As-Dur / f-Moll</translation>
    </message>
    <message>
        <source>Abbreviate all systems</source>
        <translation>Alle Systeme abkürzen</translation>
    </message>
    <message>
        <source>Abbreviate only 1st system</source>
        <translation>Nur das 1. System abkürzen</translation>
    </message>
    <message>
        <source>Abbreviations only</source>
        <translation>Nur Abkürzungen</translation>
    </message>
    <message>
        <source>Abort</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Above</source>
        <translation>Oberhalb</translation>
    </message>
    <message>
        <source>Accelerando Properties</source>
        <translation>Accelerando-Eigenschaften</translation>
    </message>
    <message>
        <source>Accelerando/descelerando properties</source>
        <translation>Accelerando/Decelerando-Eigenschaften</translation>
    </message>
    <message>
        <source>Accent
Accent</source>
        <translation>Akzent
Akzent</translation>
    </message>
    <message>
        <source>Accents</source>
        <translation>Akzente</translation>
    </message>
    <message>
        <source>Access denied</source>
        <translation>Zugriff verweigert</translation>
    </message>
    <message>
        <source>Accidentals</source>
        <translation>Vorzeichen</translation>
    </message>
    <message>
        <source>Accordion</source>
        <translation>Akkordeon</translation>
    </message>
    <message>
        <source>Acou Bass 1</source>
        <translation>Akust. Bass 1</translation>
    </message>
    <message>
        <source>Acou Bass 2</source>
        <translation>Akust. Bass 2</translation>
    </message>
    <message>
        <source>Acou Bass Drum</source>
        <translation>Akust. Bassdrum</translation>
    </message>
    <message>
        <source>Acou Piano 1</source>
        <translation>Akust. Klavier 1</translation>
    </message>
    <message>
        <source>Acou Piano 2</source>
        <translation>Akust. Klavier 2</translation>
    </message>
    <message>
        <source>Acou Piano 3</source>
        <translation>Akust. Klavier 3</translation>
    </message>
    <message>
        <source>Acou Snare</source>
        <translation>Akust. Snare</translation>
    </message>
    <message>
        <source>Acoustic Bass</source>
        <translation>Akustikbass</translation>
    </message>
    <message>
        <source>Activate next page
Next page</source>
        <translation>Nächste Seite aktivieren
Nächste Seite</translation>
    </message>
    <message>
        <source>Activate previous page
Previous page</source>
        <translation>Vorherige Seite aktivieren
Vorherige Seite</translation>
    </message>
    <message>
        <source>Active Staff</source>
        <translation>Aktive Notenzeile</translation>
    </message>
    <message>
        <source>Add Files</source>
        <translation>Dateien hinzufügen</translation>
    </message>
    <message>
        <source>Add Folder</source>
        <translation>Ordner hinzufügen</translation>
    </message>
    <message>
        <source>Add empty pages</source>
        <translation>leere Seiten hinzufügen</translation>
    </message>
    <message>
        <source>Add empty pages...</source>
        <translation>Leere Seiten hinzufügen...</translation>
    </message>
    <message>
        <source>Add midi measure</source>
        <translation>MIDI-Takt hinzufügen</translation>
    </message>
    <message>
        <source>Add midi system</source>
        <translation>MIDI-System hinzufügen</translation>
    </message>
    <message>
        <source>Add midi track</source>
        <translation>MIDI-Spur hinzufügen</translation>
    </message>
    <message>
        <source>Add note in midi view</source>
        <translation>Note in der MIDI-Ansicht hinzufügen</translation>
    </message>
    <message>
        <source>Add notehead</source>
        <translation>Notenkopf hinzufügen</translation>
    </message>
    <message>
        <source>Add system
Insert system below</source>
        <translation>System hinzufügen
System unterhalb einfügen</translation>
    </message>
    <message>
        <source>Adding Part to Super System</source>
        <translation>Stimme zum Supersystem hinzufügen</translation>
    </message>
    <message>
        <source>Align symbols</source>
        <translation>Symbole ausrichten</translation>
    </message>
    <message>
        <source>All</source>
        <translation>Alle</translation>
    </message>
    <message>
        <source>All pages</source>
        <translation>Alle Seiten</translation>
    </message>
    <message>
        <source>Alto Clef
Alto Clef</source>
        <translation>Altschlüssel
Altschlüssel</translation>
    </message>
    <message>
        <source>Alto Sax</source>
        <translation>Altsaxophon</translation>
    </message>
    <message>
        <source>Always use ENF-TIFF Overlay</source>
        <translation>Immer die ENF-TIFF-Überlagerung verwenden</translation>
    </message>
    <message>
        <source>Appearance</source>
        <translation>Darstellung</translation>
    </message>
    <message>
        <source>Applause</source>
        <translation>Applaus</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Übernehmen</translation>
    </message>
    <message>
        <source>Apply Auto-Beaming</source>
        <translation>Auto-Balken anwenden</translation>
    </message>
    <message>
        <source>Apply Auto-Beaming
Auto-Beaming</source>
        <translation>Auto-Balken anwenden
Auto-Balken</translation>
    </message>
    <message>
        <source>Apply Auto-Spacing	Shift+A</source>
        <translation>Auto-Abstände anwenden	Shift+A</translation>
    </message>
    <message>
        <source>Apply auto beaming in selected measures</source>
        <translation>Auto-Balken in den ausgewählten Takten anwenden</translation>
    </message>
    <message>
        <source>Apply auto beams</source>
        <translation>Auto-Balken anwenden</translation>
    </message>
    <message>
        <source>Apply auto space</source>
        <translation>Auto-Abstände anwenden</translation>
    </message>
    <message>
        <source>Apply auto spacing in selected measures</source>
        <translation>Auto-Abstände in den ausgewählten Takten anwenden</translation>
    </message>
    <message>
        <source>Apply extended duration (legato) to all slurs?</source>
        <translation>Verlängerte Dauer (Legato) auf alle Bögen anwenden?</translation>
    </message>
    <message>
        <source>Apply swing to the playback of the selection
Swing selection</source>
        <translation>Swing auf die Wiedergabe der Auswahl anwenden
Auswahl mit Swing</translation>
    </message>
    <message>
        <source>Apply this duration to all articulations of this type?</source>
        <translation>Diese Dauer auf alle Artikulationen dieses Typs anwenden?</translation>
    </message>
    <message>
        <source>Apply this tempo range to all tempo markings of this type? </source>
        <translation>Diesen Tempobereich auf alle Tempobezeichnungen dieses Typs anwenden? </translation>
    </message>
    <message>
        <source>Apply this tempo setting to all tempo markings of this type? </source>
        <translation>Diese Tempoeinstellung auf alle Tempobezeichnungen dieses Typs anwenden? </translation>
    </message>
    <message>
        <source>Apply this velocity range to all Hairpins?</source>
        <translation>Diesen Anschlagstärkebereich auf alle Gabeln anwenden?</translation>
    </message>
    <message>
        <source>Apply this velocity range to all crescendos?</source>
        <translation>Diesen Anschlagstärkebereich auf alle Crescendi anwenden?</translation>
    </message>
    <message>
        <source>Apply this velocity range to all decrescendos?</source>
        <translation>Diesen Anschlagstärkebereich auf alle Decrescendi anwenden?</translation>
    </message>
    <message>
        <source>Apply this volume to all dynamic markings of this type?</source>
        <translation>Diese Lautstärke auf alle Dynamikbezeichnungen dieses Typs anwenden?</translation>
    </message>
    <message>
        <source>Arpeggio properties</source>
        <translation>Arpeggio-Eigenschaften</translation>
    </message>
    <message>
        <source>Arrange windows as non-overlapping tiles
Tile Horizontally</source>
        <translation>Fenster nebeneinander anordnen
Horizontal nebeneinander</translation>
    </message>
    <message>
        <source>Arrange windows as non-overlapping tiles
Tile Vertically</source>
        <translation>Fenster nebeneinander anordnen
Vertikal nebeneinander</translation>
    </message>
    <message>
        <source>Arrange windows automatically
Smart arrange</source>
        <translation>Fenster automatisch anordnen
Automatisch anordnen</translation>
    </message>
    <message>
        <source>Arrange windows so they overlap
Cascade Windows</source>
        <translation>Fenster überlappend anordnen
Überlappend</translation>
    </message>
    <message>
        <source>Arranger</source>
        <translation>Arrangeur</translation>
    </message>
    <message>
        <source>Articulations</source>
        <translation>Artikulationen</translation>
    </message>
    <message>
        <source>Articulations such as slurs, staccatos and legatos will result in a MIDI file that will not import properly into a notation program.
 Choose whether you want your MIDI file for importing into a notation program or for playback only.</source>
        <translation>Artikulationen wie Bögen, Staccati und Legati ergeben eine MIDI-Datei, die sich nicht korrekt in ein Notationsprogramm importieren lässt.
 Wählen Sie, ob die MIDI-Datei für den Import in ein Notationsprogramm oder nur für die Wiedergabe bestimmt ist.</translation>
    </message>
    <message>
        <source>Ask about midi writing format</source>
        <translation>Beim Schreiben von MIDI-Dateien nach dem Format fragen</translation>
    </message>
    <message>
        <source>Ask before saving</source>
        <translation>Vor dem Speichern fragen</translation>
    </message>
    <message>
        <source>Ask for next page</source>
        <translation>Nach der nächsten Seite fragen</translation>
    </message>
    <message>
        <source>Associate Image Files
Associate Image Files</source>
        <translation>Bilddateien zuordnen
Bilddateien zuordnen</translation>
    </message>
    <message>
        <source>At least one part must be checked.</source>
        <translation>Mindestens eine Stimme muss angehakt sein.</translation>
    </message>
    <message>
        <source>At least one staff must be checked to apply visibility.</source>
        <translation>Mindestens eine Notenzeile muss angehakt sein, um die Sichtbarkeit anzuwenden.</translation>
    </message>
    <message>
        <source>At least one system must remain.</source>
        <translation>Mindestens ein System muss erhalten bleiben.</translation>
    </message>
    <message>
        <source>Atmosphere</source>
        <translation>Atmosphäre</translation>
    </message>
    <message>
        <source>Audio CD</source>
        <translation>Audio-CD</translation>
    </message>
    <message>
        <source>Audio List (*.bal)|*.bal||</source>
        <translation>Audioliste (*.bal)|*.bal||</translation>
    </message>
    <message>
        <source>Audio files</source>
        <translation>Audiodateien</translation>
    </message>
    <message>
        <source>Auto tuplets</source>
        <translation>Automatische N-tolen</translation>
    </message>
    <message>
        <source>Auto-Beaming</source>
        <translation>Auto-Balken</translation>
    </message>
    <message>
        <source>Auto-Spacing</source>
        <translation>Auto-Abstände</translation>
    </message>
    <message>
        <source>Auto-spacing</source>
        <translation>Auto-Abstände</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>Automatisch</translation>
    </message>
    <message>
        <source>Automatic Drum Track...</source>
        <translation>Automatische Schlagzeugspur...</translation>
    </message>
    <message>
        <source>Automatic drum track</source>
        <translation>Automatische Schlagzeugspur</translation>
    </message>
    <message>
        <source>Automatic save</source>
        <translation>Automatisches Speichern</translation>
    </message>
    <message>
        <source>Autosave</source>
        <translation>Automatische Sicherung</translation>
    </message>
    <message>
        <source>Autosave folder</source>
        <translation>Ordner für automatische Sicherungen</translation>
    </message>
    <message>
        <source>Autosave in progress...</source>
        <translation>Automatisches Speichern läuft...</translation>
    </message>
    <message>
        <source>Available A4 (210 x 297 mm) Layouts</source>
        <translation>Verfügbare Layouts für A4 (210 x 297 mm)</translation>
    </message>
    <message>
        <source>Available Custom Layouts</source>
        <translation>Verfügbare benutzerdefinierte Layouts</translation>
    </message>
    <message>
        <source>Available Legal (8.5 x 14 in.) Layouts</source>
        <translation>Verfügbare Layouts für Legal (8,5 x 14 Zoll)</translation>
    </message>
    <message>
        <source>Available Letter (8.5 x 11 in.) Layouts</source>
        <translation>Verfügbare Layouts für Letter (8,5 x 11 Zoll)</translation>
    </message>
    <message>
        <source>Available Page Layouts</source>
        <translation>Verfügbare Seitenlayouts</translation>
    </message>
    <message>
        <source>B Major / G# Minor
B Major / G# Minor</source>
        <translation>H-Dur / gis-Moll
H-Dur / gis-Moll</translation>
    </message>
    <message>
        <source>Back Page</source>
        <translation>Rückseite</translation>
    </message>
    <message>
        <source>Back to default</source>
        <translation>Zurück zum Standard</translation>
    </message>
    <message>
        <source>Background colors</source>
        <translation>Hintergrundfarben</translation>
    </message>
    <message>
        <source>Bad file path</source>
        <translation>Ungültiger Dateipfad</translation>
    </message>
    <message>
        <source>Bagpipe</source>
        <translation>Dudelsack</translation>
    </message>
    <message>
        <source>Bagpipes</source>
        <translation>Dudelsack</translation>
    </message>
    <message>
        <source>Baritone Sax</source>
        <translation>Baritonsaxophon</translation>
    </message>
    <message>
        <source>Barline
Barline (I)</source>
        <translation>Taktstrich
Taktstrich (I)</translation>
    </message>
    <message>
        <source>Barlines</source>
        <translation>Taktstriche</translation>
    </message>
    <message>
        <source>Bass &amp; Lead</source>
        <translation>Bass und Lead</translation>
    </message>
    <message>
        <source>Bass + Lead</source>
        <translation>Bass und Lead</translation>
    </message>
    <message>
        <source>Bass Clef
Bass Clef</source>
        <translation>Bassschlüssel
Bassschlüssel</translation>
    </message>
    <message>
        <source>Bass Drum 1</source>
        <translation>Bassdrum 1</translation>
    </message>
    <message>
        <source>Bassoon</source>
        <translation>Fagott</translation>
    </message>
    <message>
        <source>Bb Major / G Minor
Bb Major / G Minor</source>
        <translation>B-Dur / g-Moll
B-Dur / g-Moll</translation>
    </message>
    <message>
        <source>Beam Angle</source>
        <translation>Balkenwinkel</translation>
    </message>
    <message>
        <source>Beam angle</source>
        <translation>Balkenwinkel</translation>
    </message>
    <message>
        <source>Beam notes</source>
        <translation>Noten balken</translation>
    </message>
    <message>
        <source>Beam notes
Beam notes</source>
        <translation>Noten balken
Noten balken</translation>
    </message>
    <message>
        <source>Beam over rests</source>
        <translation>Balken über Pausen</translation>
    </message>
    <message>
        <source>Beam thickness</source>
        <translation>Balkenstärke</translation>
    </message>
    <message>
        <source>Beamed</source>
        <translation>Gebalkt</translation>
    </message>
    <message>
        <source>Beams</source>
        <translation>Balken</translation>
    </message>
    <message>
        <source>Begin recognition process
Recognition</source>
        <translation>Erkennungsvorgang starten
Erkennung</translation>
    </message>
    <message>
        <source>Below</source>
        <translation>Unterhalb</translation>
    </message>
    <message>
        <source>Bird Tweet</source>
        <translation>Vogelgezwitscher</translation>
    </message>
    <message>
        <source>Birds</source>
        <translation>Vögel</translation>
    </message>
    <message>
        <source>Bits per sample</source>
        <translation>Bits pro Sample</translation>
    </message>
    <message>
        <source>Black &amp; white</source>
        <translation>Schwarzweiß</translation>
    </message>
    <message>
        <source>Blown Bottle</source>
        <translation>Flaschenblasen</translation>
    </message>
    <message>
        <source>Bold</source>
        <translation>Fett</translation>
    </message>
    <message>
        <source>Bottle Blow</source>
        <translation>Flaschenblasen</translation>
    </message>
    <message>
        <source>Bottleblow</source>
        <translation>Flaschenblasen</translation>
    </message>
    <message>
        <source>Bottom</source>
        <translation>Unten</translation>
    </message>
    <message>
        <source>Bowed Glass</source>
        <translation>Gestrichenes Glas</translation>
    </message>
    <message>
        <source>Bowed Pad</source>
        <translation>Streich-Pad</translation>
    </message>
    <message>
        <source>Brace</source>
        <translation>Geschweifte Klammer</translation>
    </message>
    <message>
        <source>Bracket</source>
        <translation>Klammer</translation>
    </message>
    <message>
        <source>Bracket style</source>
        <translation>Klammerstil</translation>
    </message>
    <message>
        <source>Brass Section</source>
        <translation>Blechbläser</translation>
    </message>
    <message>
        <source>Breath
Breath</source>
        <translation>Atemzeichen
Atemzeichen</translation>
    </message>
    <message>
        <source>Breath Noise</source>
        <translation>Atemgeräusch</translation>
    </message>
    <message>
        <source>Breathpipe</source>
        <translation>Atempfeife</translation>
    </message>
    <message>
        <source>Brevisto Online Help</source>
        <translation>Brevisto Online-Hilfe</translation>
    </message>
    <message>
        <source>Brevisto Sample Files</source>
        <translation>Brevisto Beispieldateien</translation>
    </message>
    <message>
        <source>Bright Grand</source>
        <translation>Heller Flügel</translation>
    </message>
    <message>
        <source>Bright Piano</source>
        <translation>Helles Klavier</translation>
    </message>
    <message>
        <source>Brightness</source>
        <translation>Helligkeit</translation>
    </message>
    <message>
        <source>Browse for Score</source>
        <translation>Partitur suchen</translation>
    </message>
    <message>
        <source>Brs Sect 1</source>
        <translation>Blechbläser 1</translation>
    </message>
    <message>
        <source>Brs Sect 2</source>
        <translation>Blechbläser 2</translation>
    </message>
    <message>
        <source>Brush tool
Brush</source>
        <translation>Pinselwerkzeug
Pinsel</translation>
    </message>
    <message>
        <source>Buffer underrun.</source>
        <translation>Pufferunterlauf.</translation>
    </message>
    <message>
        <source>Burn</source>
        <translation>Brennen</translation>
    </message>
    <message>
        <source>Burn Complete!</source>
        <translation>Brennen abgeschlossen!</translation>
    </message>
    <message>
        <source>Burn Failed!</source>
        <translation>Brennen fehlgeschlagen!</translation>
    </message>
    <message>
        <source>C Major / A Minor
C Major / A Minor</source>
        <translation>C-Dur / a-Moll
C-Dur / a-Moll</translation>
    </message>
    <message>
        <source>C# Major / A# Minor
C# Major / A# Minor</source>
        <translation>Cis-Dur / ais-Moll
Cis-Dur / ais-Moll</translation>
    </message>
    <message>
        <source>Calliope Lead</source>
        <translation>Calliope-Lead</translation>
    </message>
    <message>
        <source>Can&apos;t allocate memory for Rle</source>
        <translation>Speicher für Rle kann nicht reserviert werden</translation>
    </message>
    <message>
        <source>Can&apos;t allocate memory for longRuns</source>
        <translation>Speicher für longRuns kann nicht reserviert werden</translation>
    </message>
    <message>
        <source>Can&apos;t lock memory for Rle</source>
        <translation>Speicher für Rle kann nicht gesperrt werden</translation>
    </message>
    <message>
        <source>Can&apos;t lock memory for SpaceBarLines on page</source>
        <translation>Speicher für SpaceBarLines auf der Seite kann nicht gesperrt werden</translation>
    </message>
    <message>
        <source>Can&apos;t lock memory for barlines on page</source>
        <translation>Speicher für Taktstriche auf der Seite kann nicht gesperrt werden</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Cancel writing?</source>
        <translation>Schreiben abbrechen?</translation>
    </message>
    <message>
        <source>Cannot open image. Brevisto does not support compressed bitmap files.</source>
        <translation>Das Bild kann nicht geöffnet werden. Brevisto unterstützt keine komprimierten Bitmap-Dateien.</translation>
    </message>
    <message>
        <source>Cannot open image. Note, that only black &amp; white or greyscale images can be opened.</source>
        <translation>Das Bild kann nicht geöffnet werden. Nur Schwarzweiß- oder Graustufenbilder können geöffnet werden.</translation>
    </message>
    <message>
        <source>Cannot save grey image as a TIFF CCITT G4 file. Please select other file format.</source>
        <translation>Ein Graustufenbild kann nicht als TIFF-CCITT-G4-Datei gespeichert werden. Bitte wählen Sie ein anderes Dateiformat.</translation>
    </message>
    <message>
        <source>Cannot save multi-page image as a bitmap file. Please select other file format.</source>
        <translation>Ein mehrseitiges Bild kann nicht als Bitmap-Datei gespeichert werden. Bitte wählen Sie ein anderes Dateiformat.</translation>
    </message>
    <message>
        <source>Only the first 128 of the %d pages were opened.</source>
        <translation>Nur die ersten 128 der %d Seiten wurden geöffnet.</translation>
    </message>
    <message>
        <source>Castanets</source>
        <translation>Kastagnetten</translation>
    </message>
    <message>
        <source>Cb Major / Ab Minor
Cb Major / Ab Minor</source>
        <translation>Ces-Dur / as-Moll
Ces-Dur / as-Moll</translation>
    </message>
    <message>
        <source>Celeste</source>
        <translation>Celesta</translation>
    </message>
    <message>
        <source>Center on Page</source>
        <translation>Auf der Seite zentrieren</translation>
    </message>
    <message>
        <source>Chagne file settings</source>
        <translation>Dateieinstellungen ändern</translation>
    </message>
    <message>
        <source>Change</source>
        <translation>Ändern</translation>
    </message>
    <message>
        <source>Change Drum Set</source>
        <translation>Schlagzeugset ändern</translation>
    </message>
    <message>
        <source>Change Half-beam Direction	F</source>
        <translation>Richtung des Halbbalkens ändern	F</translation>
    </message>
    <message>
        <source>Change articulation</source>
        <translation>Artikulation ändern</translation>
    </message>
    <message>
        <source>Change automatic drum track pattern</source>
        <translation>automatisches Schlagzeugmuster ändern</translation>
    </message>
    <message>
        <source>Change barline</source>
        <translation>Taktstrich ändern</translation>
    </message>
    <message>
        <source>Change bracketing</source>
        <translation>Klammerung ändern</translation>
    </message>
    <message>
        <source>Change chunk visibility</source>
        <translation>Sichtbarkeit ändern</translation>
    </message>
    <message>
        <source>Change controller</source>
        <translation>Controller ändern</translation>
    </message>
    <message>
        <source>Change controller value</source>
        <translation>Controllerwert ändern</translation>
    </message>
    <message>
        <source>Change expression</source>
        <translation>Ausdruck ändern</translation>
    </message>
    <message>
        <source>Change guitar chord</source>
        <translation>Gitarrenakkord ändern</translation>
    </message>
    <message>
        <source>Change header</source>
        <translation>Partiturkopf ändern</translation>
    </message>
    <message>
        <source>Change instrument</source>
        <translation>Instrument ändern</translation>
    </message>
    <message>
        <source>Change instrument by inserting &apos;Program Change&apos; event at current place
Program Change</source>
        <translation>Instrument durch Einfügen eines &apos;Program Change&apos;-Ereignisses an der aktuellen Stelle wechseln
Programmwechsel</translation>
    </message>
    <message>
        <source>Change key signature</source>
        <translation>Tonart ändern</translation>
    </message>
    <message>
        <source>Change midi channel</source>
        <translation>MIDI-Kanal ändern</translation>
    </message>
    <message>
        <source>Change midi event</source>
        <translation>MIDI-Ereignis ändern</translation>
    </message>
    <message>
        <source>Change midi measure</source>
        <translation>MIDI-Takt ändern</translation>
    </message>
    <message>
        <source>Change note</source>
        <translation>Note ändern</translation>
    </message>
    <message>
        <source>Change note duration</source>
        <translation>Notendauer ändern</translation>
    </message>
    <message>
        <source>Change note start time</source>
        <translation>Startzeit der Note ändern</translation>
    </message>
    <message>
        <source>Change note velocity</source>
        <translation>Anschlagstärke der Note ändern</translation>
    </message>
    <message>
        <source>Change number of dots</source>
        <translation>Anzahl der Punkte ändern</translation>
    </message>
    <message>
        <source>Change ossia</source>
        <translation>Ossia ändern</translation>
    </message>
    <message>
        <source>Change position</source>
        <translation>Position ändern</translation>
    </message>
    <message>
        <source>Change program</source>
        <translation>Programm ändern</translation>
    </message>
    <message>
        <source>Change properties for notation objects
Properties (Esc)</source>
        <translation>Eigenschaften von Notationsobjekten ändern
Eigenschaften (Esc)</translation>
    </message>
    <message>
        <source>Change properties of the score
Score properties</source>
        <translation>Eigenschaften der Partitur ändern
Partitur-Eigenschaften</translation>
    </message>
    <message>
        <source>Change rest</source>
        <translation>Pause ändern</translation>
    </message>
    <message>
        <source>Change score voices</source>
        <translation>Partiturstimmen ändern</translation>
    </message>
    <message>
        <source>Change spacing</source>
        <translation>Abstände ändern</translation>
    </message>
    <message>
        <source>Change staff name</source>
        <translation>Notenzeilenname ändern</translation>
    </message>
    <message>
        <source>Change text</source>
        <translation>Text ändern</translation>
    </message>
    <message>
        <source>Change text styles</source>
        <translation>Textstile ändern</translation>
    </message>
    <message>
        <source>Change the printer and printing options
Print Setup</source>
        <translation>Drucker und Druckoptionen ändern
Druckereinrichtung</translation>
    </message>
    <message>
        <source>Change the printing options
Page Setup</source>
        <translation>Die Druckoptionen ändern
Seite einrichten</translation>
    </message>
    <message>
        <source>Change the settings of the current track
Track settings</source>
        <translation>Die Einstellungen der aktuellen Spur ändern
Spureinstellungen</translation>
    </message>
    <message>
        <source>Change time signature</source>
        <translation>Taktart ändern</translation>
    </message>
    <message>
        <source>Change track settings</source>
        <translation>Spureinstellungen ändern</translation>
    </message>
    <message>
        <source>Change trill accidental</source>
        <translation>Trillervorzeichen ändern</translation>
    </message>
    <message>
        <source>Change tuplet</source>
        <translation>N-tole ändern</translation>
    </message>
    <message>
        <source>Change velocities/durations</source>
        <translation>Anschlagstärken/Dauern ändern</translation>
    </message>
    <message>
        <source>Change velocity</source>
        <translation>Anschlagstärke ändern</translation>
    </message>
    <message>
        <source>Change voice</source>
        <translation>Stimme ändern</translation>
    </message>
    <message>
        <source>Change voice line number of touched stem
Voice Color</source>
        <translation>Stimmennummer des berührten Halses ändern
Stimmenfarbe</translation>
    </message>
    <message>
        <source>Changes default settings for all file
Global settings</source>
        <translation>Ändert die Standardeinstellungen der gesamten Datei
Globale Einstellungen</translation>
    </message>
    <message>
        <source>Changes natural stem direction
Flip stem</source>
        <translation>Ändert die natürliche Halsrichtung
Hals umkehren</translation>
    </message>
    <message>
        <source>Changing of voice color is available only when current color mode is Part/Color.</source>
        <translation>Die Stimmenfarbe kann nur geändert werden, wenn der Farbmodus &apos;Stimme/Farbe&apos; eingestellt ist.</translation>
    </message>
    <message>
        <source>Channel</source>
        <translation>Kanal</translation>
    </message>
    <message>
        <source>Channel %2u</source>
        <translation>Kanal %2u</translation>
    </message>
    <message>
        <source>Channel Message</source>
        <translation>Kanalnachricht</translation>
    </message>
    <message>
        <source>Channel Presure</source>
        <translation>Kanaldruck</translation>
    </message>
    <message>
        <source>Channel colors</source>
        <translation>Kanalfarben</translation>
    </message>
    <message>
        <source>Channels</source>
        <translation>Kanäle</translation>
    </message>
    <message>
        <source>Charang Lead</source>
        <translation>Charang-Lead</translation>
    </message>
    <message>
        <source>Check again</source>
        <translation>Erneut prüfen</translation>
    </message>
    <message>
        <source>Check for &amp;Updates...</source>
        <translation>Nach &amp;Updates suchen...</translation>
    </message>
    <message>
        <source>Check for Updates</source>
        <translation>Nach Updates suchen</translation>
    </message>
    <message>
        <source>Check recognition errors</source>
        <translation>Erkennungsfehler prüfen</translation>
    </message>
    <message>
        <source>Check the score structure for errors
Check structure</source>
        <translation>Die Partiturstruktur auf Fehler prüfen
Struktur prüfen</translation>
    </message>
    <message>
        <source>Chiff Lead</source>
        <translation>Chiff-Lead</translation>
    </message>
    <message>
        <source>Chiffer Lead</source>
        <translation>Chiff-Lead</translation>
    </message>
    <message>
        <source>Chinese Cymbal</source>
        <translation>China-Becken</translation>
    </message>
    <message>
        <source>Choir Aahs</source>
        <translation>Chor Aahs</translation>
    </message>
    <message>
        <source>Choir Pad</source>
        <translation>Chor-Pad</translation>
    </message>
    <message>
        <source>Choose the controller shown in the Graphical Controllers
Controller</source>
        <translation>Den in den grafischen Controllern angezeigten Controller wählen
Controller</translation>
    </message>
    <message>
        <source>Choose the line width of the image tools
Line width</source>
        <translation>Die Linienbreite der Bildwerkzeuge wählen
Linienbreite</translation>
    </message>
    <message>
        <source>Open the System Manager
System Manager</source>
        <translation>Den System-Manager öffnen
System-Manager</translation>
    </message>
    <message>
        <source>Choose the scanner
Select scanner</source>
        <translation>Den Scanner wählen
Scanner wählen</translation>
    </message>
    <message>
        <source>Choose the width of the drawing line
Line Width</source>
        <translation>Breite der Zeichenlinie wählen
Linienbreite</translation>
    </message>
    <message>
        <source>Chorale</source>
        <translation>Choral</translation>
    </message>
    <message>
        <source>Chord symbols</source>
        <translation>Akkordsymbole</translation>
    </message>
    <message>
        <source>Church Organ</source>
        <translation>Kirchenorgel</translation>
    </message>
    <message>
        <source>Clarinet</source>
        <translation>Klarinette</translation>
    </message>
    <message>
        <source>Clarinet 1</source>
        <translation>Klarinette 1</translation>
    </message>
    <message>
        <source>Clarinet 2</source>
        <translation>Klarinette 2</translation>
    </message>
    <message>
        <source>Clean Guitar</source>
        <translation>Clean-Gitarre</translation>
    </message>
    <message>
        <source>Clear List</source>
        <translation>Liste leeren</translation>
    </message>
    <message>
        <source>Clear the selected area of the image
Clear area</source>
        <translation>Den ausgewählten Bildbereich leeren
Bereich leeren</translation>
    </message>
    <message>
        <source>Clear the undo history
Clear undo history</source>
        <translation>Den Rückgängig-Verlauf löschen
Rückgängig-Verlauf löschen</translation>
    </message>
    <message>
        <source>Clefs</source>
        <translation>Schlüssel</translation>
    </message>
    <message>
        <source>Click to select a part in the list that will be adjacent to the
newly-added system. Choose Insert Above or Insert Below.
Click on OK to apply and close the window.</source>
        <translation>Klicken Sie auf die Stimme in der Liste, an die das neu hinzugefügte
System angrenzen soll. Wählen Sie Oberhalb einfügen oder Unterhalb einfügen.
Klicken Sie auf OK, um zu übernehmen und das Fenster zu schließen.</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Close all documents
Close all</source>
        <translation>Alle Dokumente schließen
Alle schließen</translation>
    </message>
    <message>
        <source>Close the active document
Close</source>
        <translation>Das aktive Dokument schließen
Schließen</translation>
    </message>
    <message>
        <source>Close the tray after writing</source>
        <translation>Schublade nach dem Schreiben schließen</translation>
    </message>
    <message>
        <source>Closed Hi-Hat</source>
        <translation>Geschlossene Hi-Hat</translation>
    </message>
    <message>
        <source>Coda markings</source>
        <translation>Coda-Zeichen</translation>
    </message>
    <message>
        <source>Color mode</source>
        <translation>Farbmodus</translation>
    </message>
    <message>
        <source>Color settings</source>
        <translation>Farbeinstellungen</translation>
    </message>
    <message>
        <source>Composer</source>
        <translation>Komponist</translation>
    </message>
    <message>
        <source>Concert Choir</source>
        <translation>Konzertchor</translation>
    </message>
    <message>
        <source>Concert pitch</source>
        <translation>Klingend</translation>
    </message>
    <message>
        <source>Constrain measure widths</source>
        <translation>Taktbreiten begrenzen</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Fortsetzen</translation>
    </message>
    <message>
        <source>Contrabass</source>
        <translation>Kontrabass</translation>
    </message>
    <message>
        <source>Contrast</source>
        <translation>Kontrast</translation>
    </message>
    <message>
        <source>Controller colors</source>
        <translation>Controller-Farben</translation>
    </message>
    <message>
        <source>Convert To B/W</source>
        <translation>In S/W umwandeln</translation>
    </message>
    <message>
        <source>Convert the image to black and white
Black / White Toggle</source>
        <translation>Das Bild in Schwarzweiß umwandeln
Schwarz/Weiß umschalten</translation>
    </message>
    <message>
        <source>Convert to Black and White
Convert to B/W</source>
        <translation>In Schwarzweiß umwandeln
In S/W umwandeln</translation>
    </message>
    <message>
        <source>Converting %s...</source>
        <translation>%s wird umgewandelt...</translation>
    </message>
    <message>
        <source>Converting PDF page %i of %i...</source>
        <translation>PDF-Seite %i von %i wird umgewandelt...</translation>
    </message>
    <message>
        <source>Converting, please wait...</source>
        <translation>Konvertierung, bitte warten...</translation>
    </message>
    <message>
        <source>Copy the selected area of the image
Copy image</source>
        <translation>Den ausgewählten Bildbereich kopieren
Bild kopieren</translation>
    </message>
    <message>
        <source>Copy the selection and put it on the Clipboard
Copy</source>
        <translation>Die Auswahl kopieren und in die Zwischenablage legen
Kopieren</translation>
    </message>
    <message>
        <source>Correct image skew
Deskew</source>
        <translation>Bildschräglage korrigieren
Begradigen</translation>
    </message>
    <message>
        <source>Count-in measures</source>
        <translation>Vorzähltakte</translation>
    </message>
    <message>
        <source>Cowbell</source>
        <translation>Kuhglocke</translation>
    </message>
    <message>
        <source>Crash Cymbal 1</source>
        <translation>Crash-Becken 1</translation>
    </message>
    <message>
        <source>Crash Cymbal 2</source>
        <translation>Crash-Becken 2</translation>
    </message>
    <message>
        <source>Create &amp;Automatic Drum Track Pattern</source>
        <translation>&amp;Automatisches Schlagzeugmuster erstellen</translation>
    </message>
    <message>
        <source>Create a new Brevisto document
New</source>
        <translation>Ein neues Brevisto-Dokument erstellen
Neu</translation>
    </message>
    <message>
        <source>Create a new MIDI document
New MIDI</source>
        <translation>Ein neues MIDI-Dokument erstellen
Neues MIDI-Dokument</translation>
    </message>
    <message>
        <source>Create staff</source>
        <translation>Notenzeile erstellen</translation>
    </message>
    <message>
        <source>Create the new view of the midi file
MIDI Views</source>
        <translation>Eine neue Ansicht der MIDI-Datei erstellen
MIDI-Ansichten</translation>
    </message>
    <message>
        <source>Created</source>
        <translation>Erstellt</translation>
    </message>
    <message>
        <source>Crescendo Properties</source>
        <translation>Crescendo-Eigenschaften</translation>
    </message>
    <message>
        <source>Crop selected area
Crop</source>
        <translation>Ausgewählten Bereich zuschneiden
Zuschneiden</translation>
    </message>
    <message>
        <source>Cross-staff voicing</source>
        <translation>Notenzeilenübergreifende Stimmführung</translation>
    </message>
    <message>
        <source>Crystal</source>
        <translation>Kristall</translation>
    </message>
    <message>
        <source>Cu&amp;t</source>
        <translation>Aus&amp;schneiden</translation>
    </message>
    <message>
        <source>Custom</source>
        <translation>Benutzerdefiniert</translation>
    </message>
    <message>
        <source>Custom Rhythmic Group
Custom Rhythmic Group</source>
        <translation>Freie rhythmische Gruppe
Freie rhythmische Gruppe</translation>
    </message>
    <message>
        <source>Cut</source>
        <translation>Ausschneiden</translation>
    </message>
    <message>
        <source>Cut the selection and put it on the Clipboard
Cut</source>
        <translation>Die Auswahl ausschneiden und in die Zwischenablage legen
Ausschneiden</translation>
    </message>
    <message>
        <source>Cymbal</source>
        <translation>Becken</translation>
    </message>
    <message>
        <source>D Major / B Minor
D Major / B Minor</source>
        <translation>D-Dur / h-Moll
D-Dur / h-Moll</translation>
    </message>
    <message>
        <source>Data</source>
        <translation>Daten</translation>
    </message>
    <message>
        <source>Data disc</source>
        <translation>Daten-Disc</translation>
    </message>
    <message>
        <source>Db Major / Bb Minor
Db Major / Bb Minor</source>
        <translation>Des-Dur / b-Moll
Des-Dur / b-Moll</translation>
    </message>
    <message>
        <source>Decrescendo Properties</source>
        <translation>Decrescendo-Eigenschaften</translation>
    </message>
    <message>
        <source>Deep Snare</source>
        <translation>Tiefe Snare</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>Default &amp;Tempo...</source>
        <translation>Standard&amp;tempo...</translation>
    </message>
    <message>
        <source>Default Centered</source>
        <translation>Standard zentriert</translation>
    </message>
    <message>
        <source>Default Header Page</source>
        <translation>Standard-Titelseite</translation>
    </message>
    <message>
        <source>Default Left</source>
        <translation>Standard links</translation>
    </message>
    <message>
        <source>Default Right</source>
        <translation>Standard rechts</translation>
    </message>
    <message>
        <source>Default color</source>
        <translation>Standardfarbe</translation>
    </message>
    <message>
        <source>Default page orientation</source>
        <translation>Standard-Seitenausrichtung</translation>
    </message>
    <message>
        <source>Default page type</source>
        <translation>Standard-Seitentyp</translation>
    </message>
    <message>
        <source>Default tempo</source>
        <translation>Standardtempo</translation>
    </message>
    <message>
        <source>Default voices</source>
        <translation>Standardstimmen</translation>
    </message>
    <message>
        <source>Delete &amp;Track</source>
        <translation>&amp;Spur löschen</translation>
    </message>
    <message>
        <source>Delete &apos;Repeat last measure&apos; symbol</source>
        <translation>Taktwiederholungszeichen löschen</translation>
    </message>
    <message>
        <source>Delete Layout</source>
        <translation>Layout löschen</translation>
    </message>
    <message>
        <source>Delete Pa&amp;ge</source>
        <translation>Sei&amp;te löschen</translation>
    </message>
    <message>
        <source>Delete Track
Delete Track</source>
        <translation>Spur löschen
Spur löschen</translation>
    </message>
    <message>
        <source>Delete accelerando</source>
        <translation>Accelerando löschen</translation>
    </message>
    <message>
        <source>Delete arpeggio</source>
        <translation>Arpeggio löschen</translation>
    </message>
    <message>
        <source>Delete articulation</source>
        <translation>Artikulation löschen</translation>
    </message>
    <message>
        <source>Delete barline</source>
        <translation>Taktstrich löschen</translation>
    </message>
    <message>
        <source>Delete by &amp;Group	X</source>
        <translation>Nach &amp;Gruppe löschen	X</translation>
    </message>
    <message>
        <source>Delete clef</source>
        <translation>Schlüssel löschen</translation>
    </message>
    <message>
        <source>Delete controller</source>
        <translation>Controller löschen</translation>
    </message>
    <message>
        <source>Delete crescendo</source>
        <translation>Crescendo löschen</translation>
    </message>
    <message>
        <source>Delete current page
Delete page</source>
        <translation>Aktuelle Seite löschen
Seite löschen</translation>
    </message>
    <message>
        <source>Delete decrescendo</source>
        <translation>Decrescendo löschen</translation>
    </message>
    <message>
        <source>Delete descelerando</source>
        <translation>Decelerando löschen</translation>
    </message>
    <message>
        <source>Delete expression</source>
        <translation>Ausdruck löschen</translation>
    </message>
    <message>
        <source>Delete fermata</source>
        <translation>Fermate löschen</translation>
    </message>
    <message>
        <source>Delete glissando</source>
        <translation>Glissando löschen</translation>
    </message>
    <message>
        <source>Delete guitar chord</source>
        <translation>Gitarrenakkord löschen</translation>
    </message>
    <message>
        <source>Delete instrument</source>
        <translation>Instrument löschen</translation>
    </message>
    <message>
        <source>Delete jump symbol</source>
        <translation>Sprungzeichen löschen</translation>
    </message>
    <message>
        <source>Delete legato</source>
        <translation>Legatobogen löschen</translation>
    </message>
    <message>
        <source>Delete midi event</source>
        <translation>MIDI-Ereignis löschen</translation>
    </message>
    <message>
        <source>Delete multi-measure rest symbol</source>
        <translation>Mehrtaktpause löschen</translation>
    </message>
    <message>
        <source>Delete multiple tie</source>
        <translation>Mehrfach-Haltebogen löschen</translation>
    </message>
    <message>
        <source>Delete notation object by group type
Delete (X)</source>
        <translation>Notationsobjekt nach Gruppentyp löschen
Löschen (X)</translation>
    </message>
    <message>
        <source>Delete note</source>
        <translation>Note löschen</translation>
    </message>
    <message>
        <source>Delete note in midi view</source>
        <translation>Note in der MIDI-Ansicht löschen</translation>
    </message>
    <message>
        <source>Delete notehead</source>
        <translation>Notenkopf löschen</translation>
    </message>
    <message>
        <source>Delete ossia</source>
        <translation>Ossia löschen</translation>
    </message>
    <message>
        <source>Delete ottava alto</source>
        <translation>Ottava alta löschen</translation>
    </message>
    <message>
        <source>Delete ottava baso</source>
        <translation>Ottava bassa löschen</translation>
    </message>
    <message>
        <source>Delete part</source>
        <translation>Stimme löschen</translation>
    </message>
    <message>
        <source>Delete part staff</source>
        <translation>Stimmen-Notenzeile löschen</translation>
    </message>
    <message>
        <source>Delete pedal</source>
        <translation>Pedal löschen</translation>
    </message>
    <message>
        <source>Delete rest</source>
        <translation>Pause löschen</translation>
    </message>
    <message>
        <source>Delete rittenuto</source>
        <translation>Ritenuto löschen</translation>
    </message>
    <message>
        <source>Delete selected articulations</source>
        <translation>Ausgewählte Artikulationen löschen</translation>
    </message>
    <message>
        <source>Delete selected articulations
Delete articulations</source>
        <translation>Ausgewählte Artikulationen löschen
Artikulationen löschen</translation>
    </message>
    <message>
        <source>Delete selection</source>
        <translation>Auswahl löschen</translation>
    </message>
    <message>
        <source>Delete staff</source>
        <translation>Notenzeile löschen</translation>
    </message>
    <message>
        <source>Delete style</source>
        <translation>Stil löschen</translation>
    </message>
    <message>
        <source>Delete symbol</source>
        <translation>Symbol löschen</translation>
    </message>
    <message>
        <source>Delete system</source>
        <translation>System löschen</translation>
    </message>
    <message>
        <source>Delete text</source>
        <translation>Text löschen</translation>
    </message>
    <message>
        <source>Delete the current page image
Delete page</source>
        <translation>Das aktuelle Seitenbild löschen
Seite löschen</translation>
    </message>
    <message>
        <source>Delete the selected measures
Delete measures</source>
        <translation>Die ausgewählten Takte löschen
Takte löschen</translation>
    </message>
    <message>
        <source>Delete the selected text style
Delete style</source>
        <translation>Den ausgewählten Textstil löschen
Stil löschen</translation>
    </message>
    <message>
        <source>Delete tie</source>
        <translation>Haltebogen löschen</translation>
    </message>
    <message>
        <source>Delete time signature</source>
        <translation>Taktart löschen</translation>
    </message>
    <message>
        <source>Delete tremolo</source>
        <translation>Tremolo löschen</translation>
    </message>
    <message>
        <source>Delete trill</source>
        <translation>Triller löschen</translation>
    </message>
    <message>
        <source>Delete tuplet</source>
        <translation>N-tole löschen</translation>
    </message>
    <message>
        <source>Delete vertical event</source>
        <translation>vertikales Ereignis löschen</translation>
    </message>
    <message>
        <source>Denominator</source>
        <translation>Nenner</translation>
    </message>
    <message>
        <source>Descelerando Properties</source>
        <translation>Decelerando-Eigenschaften</translation>
    </message>
    <message>
        <source>Deskew automatically</source>
        <translation>Automatisch begradigen</translation>
    </message>
    <message>
        <source>Despeckle</source>
        <translation>Entflecken</translation>
    </message>
    <message>
        <source>Disc label</source>
        <translation>Disc-Bezeichnung</translation>
    </message>
    <message>
        <source>Disc writer busy.</source>
        <translation>Brenner belegt.</translation>
    </message>
    <message>
        <source>Discard</source>
        <translation>Verwerfen</translation>
    </message>
    <message>
        <source>Display Rhythmic Errors</source>
        <translation>Rhythmusfehler anzeigen</translation>
    </message>
    <message>
        <source>Display full pages
Print Preview</source>
        <translation>Ganze Seiten anzeigen
Seitenansicht</translation>
    </message>
    <message>
        <source>Display information about file
File information</source>
        <translation>Informationen über die Datei anzeigen
Dateiinformationen</translation>
    </message>
    <message>
        <source>Display program information, version number and copyright
About</source>
        <translation>Programminformationen, Versionsnummer und Copyright anzeigen
Info</translation>
    </message>
    <message>
        <source>Display units</source>
        <translation>Anzeigeeinheiten</translation>
    </message>
    <message>
        <source>Distance from edge</source>
        <translation>Abstand vom Rand</translation>
    </message>
    <message>
        <source>Distortion Guitar</source>
        <translation>Verzerrte Gitarre</translation>
    </message>
    <message>
        <source>Do Not Show</source>
        <translation>Nicht anzeigen</translation>
    </message>
    <message>
        <source>Do not display this dialog box in the future</source>
        <translation>Dieses Dialogfeld künftig nicht mehr anzeigen</translation>
    </message>
    <message>
        <source>Do not display this information in the future</source>
        <translation>Diese Information künftig nicht mehr anzeigen</translation>
    </message>
    <message>
        <source>Do not show the Task Window at start</source>
        <translation>Aufgabenfenster beim Start nicht anzeigen</translation>
    </message>
    <message>
        <source>Do not show this option anymore</source>
        <translation>Diese Option nicht mehr anzeigen</translation>
    </message>
    <message>
        <source>Do you want to apply these changes to all parts?</source>
        <translation>Möchten Sie diese Änderungen auf alle Stimmen anwenden?</translation>
    </message>
    <message>
        <source>Do you want to apply these changes to all systems?</source>
        <translation>Möchten Sie diese Änderungen auf alle Systeme anwenden?</translation>
    </message>
    <message>
        <source>Do you want to delete this style?</source>
        <translation>Möchten Sie diesen Stil löschen?</translation>
    </message>
    <message>
        <source>Do you want to open all converted pages in Brevisto&apos;s Image Editor before recognizing them?</source>
        <translation>Möchten Sie alle umgewandelten Seiten vor der Erkennung im Bildeditor von Brevisto öffnen?</translation>
    </message>
    <message>
        <source>Do you want to save the recognized score?</source>
        <translation>Möchten Sie die erkannte Partitur speichern?</translation>
    </message>
    <message>
        <source>Document %1 has been modified since last saving.
Reload ?</source>
        <translation>Das Dokument %1 wurde seit dem letzten Speichern geändert.
Neu laden?</translation>
    </message>
    <message>
        <source>Document Page Setup</source>
        <translation>Seiteneinrichtung des Dokuments</translation>
    </message>
    <message>
        <source>Document Preferences</source>
        <translation>Dokumenteinstellungen</translation>
    </message>
    <message>
        <source>Document Preferences...</source>
        <translation>Dokumenteinstellungen...</translation>
    </message>
    <message>
        <source>Document feeder</source>
        <translation>Dokumenteneinzug</translation>
    </message>
    <message>
        <source>Document template</source>
        <translation>Dokumentvorlage</translation>
    </message>
    <message>
        <source>Document {document} is already open.</source>
        <translation>Das Dokument {document} ist bereits geöffnet.</translation>
    </message>
    <message>
        <source>Don&apos;t show</source>
        <translation>Nicht anzeigen</translation>
    </message>
    <message>
        <source>Don&apos;t show or print</source>
        <translation>Weder anzeigen noch drucken</translation>
    </message>
    <message>
        <source>Don&apos;t show this window again</source>
        <translation>Dieses Fenster nicht mehr anzeigen</translation>
    </message>
    <message>
        <source>Dot
Dot (D)</source>
        <translation>Punkt
Punkt (D)</translation>
    </message>
    <message>
        <source>Dotted</source>
        <translation>Gepunktet</translation>
    </message>
    <message>
        <source>Double Barline
Double Barline</source>
        <translation>Doppelstrich
Doppelstrich</translation>
    </message>
    <message>
        <source>Double Bass</source>
        <translation>Kontrabass</translation>
    </message>
    <message>
        <source>Double Dot
Double Dot</source>
        <translation>Doppelpunkt
Doppelpunkt</translation>
    </message>
    <message>
        <source>Double Flat
Double Flat</source>
        <translation>Doppel-Be
Doppel-Be</translation>
    </message>
    <message>
        <source>Double Repeat
Double Repeat</source>
        <translation>Doppelte Wiederholung
Doppelte Wiederholung</translation>
    </message>
    <message>
        <source>Double Sharp
Double Sharp</source>
        <translation>Doppelkreuz
Doppelkreuz</translation>
    </message>
    <message>
        <source>Down Bow
Down Bow</source>
        <translation>Abstrich
Abstrich</translation>
    </message>
    <message>
        <source>Draw with black
Black pen</source>
        <translation>Mit Schwarz zeichnen
Schwarzer Stift</translation>
    </message>
    <message>
        <source>Draw with white
White pen</source>
        <translation>Mit Weiß zeichnen
Weißer Stift</translation>
    </message>
    <message>
        <source>Drawbar Organ</source>
        <translation>Zugriegelorgel</translation>
    </message>
    <message>
        <source>Drive</source>
        <translation>Laufwerk</translation>
    </message>
    <message>
        <source>Drum events</source>
        <translation>Schlagzeugereignisse</translation>
    </message>
    <message>
        <source>Dulcimer</source>
        <translation>Hackbrett</translation>
    </message>
    <message>
        <source>Duplet
Duplet</source>
        <translation>Duole
Duole</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>Dauer</translation>
    </message>
    <message>
        <source>Durations</source>
        <translation>Dauern</translation>
    </message>
    <message>
        <source>Dynamic Marking Properties</source>
        <translation>Eigenschaften der Dynamikbezeichnung</translation>
    </message>
    <message>
        <source>Dynamic symbol properties</source>
        <translation>Dynamikzeichen-Eigenschaften</translation>
    </message>
    <message>
        <source>Dynamics</source>
        <translation>Dynamik</translation>
    </message>
    <message>
        <source>Dynamics properties</source>
        <translation>Dynamik-Eigenschaften</translation>
    </message>
    <message>
        <source>E Major / C# Minor
E Major / C# Minor</source>
        <translation>E-Dur / cis-Moll
E-Dur / cis-Moll</translation>
    </message>
    <message>
        <source>ENF page background</source>
        <translation>ENF-Seitenhintergrund</translation>
    </message>
    <message>
        <source>ERROR</source>
        <translation>FEHLER</translation>
    </message>
    <message>
        <source>Eb Major / C Minor
Eb Major / C Minor</source>
        <translation>Es-Dur / c-Moll
Es-Dur / c-Moll</translation>
    </message>
    <message>
        <source>Echo Bell</source>
        <translation>Echoglocke</translation>
    </message>
    <message>
        <source>Echo Drops</source>
        <translation>Echotropfen</translation>
    </message>
    <message>
        <source>Echo Pan</source>
        <translation>Echo-Pan</translation>
    </message>
    <message>
        <source>Echoes</source>
        <translation>Echos</translation>
    </message>
    <message>
        <source>Edit &amp;Mode</source>
        <translation>Bearbeitungs&amp;modus</translation>
    </message>
    <message>
        <source>Edit dynamics</source>
        <translation>Dynamik bearbeiten</translation>
    </message>
    <message>
        <source>Edit object&apos;s shape and position</source>
        <translation>Form und Position des Objekts bearbeiten</translation>
    </message>
    <message>
        <source>Edit tempo</source>
        <translation>Tempo bearbeiten</translation>
    </message>
    <message>
        <source>Edit the parts of the score
Parts</source>
        <translation>Die Stimmen der Partitur bearbeiten
Stimmen</translation>
    </message>
    <message>
        <source>Edit the shape or position of notation object
Nudge mode (Shift)</source>
        <translation>Form oder Position eines Notationsobjekts bearbeiten
Verschiebemodus (Shift)</translation>
    </message>
    <message>
        <source>Edit the title, composer and other header texts
Score header</source>
        <translation>Titel, Komponist und weitere Kopftexte bearbeiten
Partiturkopf</translation>
    </message>
    <message>
        <source>Editing</source>
        <translation>Bearbeitung</translation>
    </message>
    <message>
        <source>Eighth</source>
        <translation>Achtel</translation>
    </message>
    <message>
        <source>Eighth Triplet</source>
        <translation>Achteltriole</translation>
    </message>
    <message>
        <source>Eject</source>
        <translation>Auswerfen</translation>
    </message>
    <message>
        <source>Elec Bass 1</source>
        <translation>E-Bass 1</translation>
    </message>
    <message>
        <source>Elec Bass 2</source>
        <translation>E-Bass 2</translation>
    </message>
    <message>
        <source>Elec Gtr 1</source>
        <translation>E-Gitarre 1</translation>
    </message>
    <message>
        <source>Elec Gtr 2</source>
        <translation>E-Gitarre 2</translation>
    </message>
    <message>
        <source>Elec Org 1</source>
        <translation>E-Orgel 1</translation>
    </message>
    <message>
        <source>Elec Org 2</source>
        <translation>E-Orgel 2</translation>
    </message>
    <message>
        <source>Elec Org 3</source>
        <translation>E-Orgel 3</translation>
    </message>
    <message>
        <source>Elec Org 4</source>
        <translation>E-Orgel 4</translation>
    </message>
    <message>
        <source>Elec Perc 1</source>
        <translation>E-Percussion 1</translation>
    </message>
    <message>
        <source>Elec Perc 2</source>
        <translation>E-Percussion 2</translation>
    </message>
    <message>
        <source>Elec Piano 1</source>
        <translation>E-Piano 1</translation>
    </message>
    <message>
        <source>Elec Piano 2</source>
        <translation>E-Piano 2</translation>
    </message>
    <message>
        <source>Elec Piano 3</source>
        <translation>E-Piano 3</translation>
    </message>
    <message>
        <source>Elec Piano 4</source>
        <translation>E-Piano 4</translation>
    </message>
    <message>
        <source>Elec Snare</source>
        <translation>E-Snare</translation>
    </message>
    <message>
        <source>Electric Grand</source>
        <translation>E-Flügel</translation>
    </message>
    <message>
        <source>Electric Piano 1</source>
        <translation>E-Piano 1</translation>
    </message>
    <message>
        <source>Electric Piano 2</source>
        <translation>E-Piano 2</translation>
    </message>
    <message>
        <source>End of Exclusive</source>
        <translation>Ende von System Exclusive</translation>
    </message>
    <message>
        <source>End of alternative repetition
End alt rep</source>
        <translation>Ende der Wiederholungsklammer
Klammer Ende</translation>
    </message>
    <message>
        <source>Ending Barline
Ending Barline</source>
        <translation>Schlussstrich
Schlussstrich</translation>
    </message>
    <message>
        <source>Ending:</source>
        <translation>Ende:</translation>
    </message>
    <message>
        <source>Engl Horn</source>
        <translation>Englischhorn</translation>
    </message>
    <message>
        <source>English Horn</source>
        <translation>Englischhorn</translation>
    </message>
    <message>
        <source>Erase Disc</source>
        <translation>Disc löschen</translation>
    </message>
    <message>
        <source>Erase everything
Erase All</source>
        <translation>Alles löschen
Alles löschen</translation>
    </message>
    <message>
        <source>Erase the selected area of the image
Erase</source>
        <translation>Den ausgewählten Bildbereich löschen
Löschen</translation>
    </message>
    <message>
        <source>Erase the selection
Erase</source>
        <translation>Die Auswahl löschen
Löschen</translation>
    </message>
    <message>
        <source>Erasing disc...</source>
        <translation>Disc wird gelöscht...</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Error Measures</source>
        <translation>Fehlerhafte Takte</translation>
    </message>
    <message>
        <source>Error at measure %1</source>
        <translation>Fehler in Takt %1</translation>
    </message>
    <message>
        <source>Error at page %1</source>
        <translation>Fehler auf Seite %1</translation>
    </message>
    <message>
        <source>Error at part %1 (%2)</source>
        <translation>Fehler in Stimme %1 (%2)</translation>
    </message>
    <message>
        <source>Error at staff %1</source>
        <translation>Fehler in Notenzeile %1</translation>
    </message>
    <message>
        <source>Error colors</source>
        <translation>Fehlerfarben</translation>
    </message>
    <message>
        <source>Error during loading file: %1</source>
        <translation>Fehler beim Laden der Datei: %1</translation>
    </message>
    <message>
        <source>Error in measure %1</source>
        <translation>Fehler in Takt %1</translation>
    </message>
    <message>
        <source>Error while opening MIDI file</source>
        <translation>Fehler beim Öffnen der MIDI-Datei</translation>
    </message>
    <message>
        <source>Even pages</source>
        <translation>Gerade Seiten</translation>
    </message>
    <message>
        <source>Event delta-time too big, track droped</source>
        <translation>Ereignis-Deltazeit zu groß, Spur verworfen</translation>
    </message>
    <message>
        <source>Events</source>
        <translation>Ereignisse</translation>
    </message>
    <message>
        <source>Every</source>
        <translation>Alle</translation>
    </message>
    <message>
        <source>Every measure</source>
        <translation>Jeder Takt</translation>
    </message>
    <message>
        <source>Every staff</source>
        <translation>Jede Notenzeile</translation>
    </message>
    <message>
        <source>Exchange file</source>
        <translation>Austauschdatei</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Exportieren</translation>
    </message>
    <message>
        <source>Export Audio</source>
        <translation>Audio exportieren</translation>
    </message>
    <message>
        <source>Export the score as MusicXML
Export MusicXML</source>
        <translation>Die Partitur als MusicXML exportieren
MusicXML exportieren</translation>
    </message>
    <message>
        <source>Expression</source>
        <translation>Ausdruck</translation>
    </message>
    <message>
        <source>Expression
Expression</source>
        <translation>Ausdruck
Ausdruck</translation>
    </message>
    <message>
        <source>Extend duration:</source>
        <translation>Dauer verlängern:</translation>
    </message>
    <message>
        <source>F Major / D Minor
F Major / D Minor</source>
        <translation>F-Dur / d-Moll
F-Dur / d-Moll</translation>
    </message>
    <message>
        <source>F# Major / D# Minor
F# Major / D# Minor</source>
        <translation>Fis-Dur / dis-Moll
Fis-Dur / dis-Moll</translation>
    </message>
    <message>
        <source>FM Electric  Piano</source>
        <translation>FM-E-Piano</translation>
    </message>
    <message>
        <source>Facing</source>
        <translation>Doppelseite</translation>
    </message>
    <message>
        <source>Facing with Header Page</source>
        <translation>Doppelseite mit Titelseite</translation>
    </message>
    <message>
        <source>Fantasy</source>
        <translation>Fantasie</translation>
    </message>
    <message>
        <source>Favourites</source>
        <translation>Favoriten</translation>
    </message>
    <message>
        <source>Fermata</source>
        <translation>Fermate</translation>
    </message>
    <message>
        <source>Fermata
Fermata</source>
        <translation>Fermate
Fermate</translation>
    </message>
    <message>
        <source>Fiddle</source>
        <translation>Fiedel</translation>
    </message>
    <message>
        <source>Fifths Lead</source>
        <translation>Quinten-Lead</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>File corrupted</source>
        <translation>Datei beschädigt</translation>
    </message>
    <message>
        <source>File format for scanned pages</source>
        <translation>Dateiformat für gescannte Seiten</translation>
    </message>
    <message>
        <source>File information</source>
        <translation>Dateiinformationen</translation>
    </message>
    <message>
        <source>File name</source>
        <translation>Dateiname</translation>
    </message>
    <message>
        <source>File size</source>
        <translation>Dateigröße</translation>
    </message>
    <message>
        <source>File was not found</source>
        <translation>Die Datei wurde nicht gefunden</translation>
    </message>
    <message>
        <source>Finalizing disc...</source>
        <translation>Disc wird abgeschlossen...</translation>
    </message>
    <message>
        <source>Find the specified text
Find</source>
        <translation>Den angegebenen Text suchen
Suchen</translation>
    </message>
    <message>
        <source>Finding barlines...</source>
        <translation>Taktstriche werden gesucht...</translation>
    </message>
    <message>
        <source>Finding staves...</source>
        <translation>Notenzeilen werden gesucht...</translation>
    </message>
    <message>
        <source>Finding symbols...</source>
        <translation>Symbole werden gesucht...</translation>
    </message>
    <message>
        <source>Finger Bass</source>
        <translation>E-Bass (Finger)</translation>
    </message>
    <message>
        <source>Fingered Bass</source>
        <translation>E-Bass (Finger)</translation>
    </message>
    <message>
        <source>First page</source>
        <translation>Erste Seite</translation>
    </message>
    <message>
        <source>Fit page height</source>
        <translation>Seitenhöhe anpassen</translation>
    </message>
    <message>
        <source>Fit page width</source>
        <translation>Seitenbreite anpassen</translation>
    </message>
    <message>
        <source>Fit the image into the window
Fit to window</source>
        <translation>Das Bild an das Fenster anpassen
An Fenster anpassen</translation>
    </message>
    <message>
        <source>Fit the page width into the window
Fit width</source>
        <translation>Die Seitenbreite an das Fenster anpassen
Breite anpassen</translation>
    </message>
    <message>
        <source>Fit the whole page into the window
Fit page</source>
        <translation>Die ganze Seite an das Fenster anpassen
Seite anpassen</translation>
    </message>
    <message>
        <source>Flat</source>
        <translation>Flach</translation>
    </message>
    <message>
        <source>Flat
Flat (Ctrl+2)</source>
        <translation>Be
Be (Strg+2)</translation>
    </message>
    <message>
        <source>Flat beams</source>
        <translation>Waagerechte Balken</translation>
    </message>
    <message>
        <source>Flatbed</source>
        <translation>Flachbett</translation>
    </message>
    <message>
        <source>Flip selected stems</source>
        <translation>Ausgewählte Hälse umkehren</translation>
    </message>
    <message>
        <source>Floating &amp;Mini-Console...</source>
        <translation>Schwebende &amp;Mini-Konsole...</translation>
    </message>
    <message>
        <source>Flute</source>
        <translation>Flöte</translation>
    </message>
    <message>
        <source>Flute 1</source>
        <translation>Flöte 1</translation>
    </message>
    <message>
        <source>Flute 2</source>
        <translation>Flöte 2</translation>
    </message>
    <message>
        <source>Font</source>
        <translation>Schriftart</translation>
    </message>
    <message>
        <source>Font name:</source>
        <translation>Schriftart:</translation>
    </message>
    <message>
        <source>Footer</source>
        <translation>Fußzeile</translation>
    </message>
    <message>
        <source>Format Score
Format Score</source>
        <translation>Partitur formatieren
Partitur formatieren</translation>
    </message>
    <message>
        <source>Format score</source>
        <translation>Partitur formatieren</translation>
    </message>
    <message>
        <source>Fr Horn 1</source>
        <translation>Waldhorn 1</translation>
    </message>
    <message>
        <source>Fr Horn 2</source>
        <translation>Waldhorn 2</translation>
    </message>
    <message>
        <source>Free space: %s</source>
        <translation>Freier Speicherplatz: %s</translation>
    </message>
    <message>
        <source>French Horn</source>
        <translation>Waldhorn</translation>
    </message>
    <message>
        <source>French Horns</source>
        <translation>Waldhörner</translation>
    </message>
    <message>
        <source>Fret Noise</source>
        <translation>Bundgeräusch</translation>
    </message>
    <message>
        <source>Fretless 1</source>
        <translation>Bundlos 1</translation>
    </message>
    <message>
        <source>Fretless 2</source>
        <translation>Bundlos 2</translation>
    </message>
    <message>
        <source>Fretless Bass</source>
        <translation>Bundloser Bass</translation>
    </message>
    <message>
        <source>From Recognition</source>
        <translation>Aus der Erkennung</translation>
    </message>
    <message>
        <source>Front Page</source>
        <translation>Vorderseite</translation>
    </message>
    <message>
        <source>Full Screen</source>
        <translation>Vollbild</translation>
    </message>
    <message>
        <source>G Major / E Minor
G Major / E Minor</source>
        <translation>G-Dur / e-Moll
G-Dur / e-Moll</translation>
    </message>
    <message>
        <source>Gb Major / Eb Minor
Gb Major / Eb Minor</source>
        <translation>Ges-Dur / es-Moll
Ges-Dur / es-Moll</translation>
    </message>
    <message>
        <source>General Midi Drums</source>
        <translation>General-MIDI-Schlagzeug</translation>
    </message>
    <message>
        <source>Generic error occured</source>
        <translation>Allgemeiner Fehler</translation>
    </message>
    <message>
        <source>Get barlines: Not enough memory</source>
        <translation>Taktstriche ermitteln: Nicht genügend Speicher</translation>
    </message>
    <message>
        <source>Get systems: Not enough memory.</source>
        <translation>Systeme ermitteln: Nicht genügend Speicher.</translation>
    </message>
    <message>
        <source>Getting Started</source>
        <translation>Erste Schritte</translation>
    </message>
    <message>
        <source>Getting started</source>
        <translation>Erste Schritte</translation>
    </message>
    <message>
        <source>Glasses</source>
        <translation>Gläser</translation>
    </message>
    <message>
        <source>Glock</source>
        <translation>Glockenspiel</translation>
    </message>
    <message>
        <source>Go To...</source>
        <translation>Gehe zu...</translation>
    </message>
    <message>
        <source>Go to a page
Go to page</source>
        <translation>Zu einer Seite wechseln
Gehe zu Seite</translation>
    </message>
    <message>
        <source>Go to the first measure
First measure</source>
        <translation>Zum ersten Takt wechseln
Erster Takt</translation>
    </message>
    <message>
        <source>Go to the last measure
Last measure</source>
        <translation>Zum letzten Takt wechseln
Letzter Takt</translation>
    </message>
    <message>
        <source>Go to the next measure
Next measure</source>
        <translation>Zum nächsten Takt wechseln
Nächster Takt</translation>
    </message>
    <message>
        <source>Go to the previous measure
Previous measure</source>
        <translation>Zum vorherigen Takt wechseln
Vorheriger Takt</translation>
    </message>
    <message>
        <source>Goblin</source>
        <translation>Kobold</translation>
    </message>
    <message>
        <source>Goblins</source>
        <translation>Kobolde</translation>
    </message>
    <message>
        <source>Good quality, fast</source>
        <translation>Gute Qualität, schnell</translation>
    </message>
    <message>
        <source>Grace Note
Grace Note</source>
        <translation>Vorschlagsnote
Vorschlagsnote</translation>
    </message>
    <message>
        <source>Grand Piano</source>
        <translation>Konzertflügel</translation>
    </message>
    <message>
        <source>Grand Staff</source>
        <translation>Akkolade</translation>
    </message>
    <message>
        <source>Greyscale</source>
        <translation>Graustufen</translation>
    </message>
    <message>
        <source>Guitar 1</source>
        <translation>Gitarre 1</translation>
    </message>
    <message>
        <source>Guitar 2</source>
        <translation>Gitarre 2</translation>
    </message>
    <message>
        <source>Guitar Fret Noise</source>
        <translation>Gitarren-Bundgeräusch</translation>
    </message>
    <message>
        <source>Guitar Harmonics</source>
        <translation>Gitarren-Flageolett</translation>
    </message>
    <message>
        <source>Guitar chord
Guitar chord</source>
        <translation>Gitarrenakkord
Gitarrenakkord</translation>
    </message>
    <message>
        <source>Guitar chords</source>
        <translation>Gitarrenakkorde</translation>
    </message>
    <message>
        <source>Gun Shot</source>
        <translation>Schuss</translation>
    </message>
    <message>
        <source>HINTS

1. All ENF objects entered in this mode become hidden.
2. To change hidden symbols color choose Edit-&gt;Program Preferences-&gt;Color settings 
 from menu.</source>
        <translation>HINWEISE

1. Alle in diesem Modus eingegebenen ENF-Objekte werden ausgeblendet.
2. Die Farbe ausgeblendeter Symbole ändern Sie über Bearbeiten-&gt;Programmeinstellungen-&gt;Farbeinstellungen 
 im Menü.</translation>
    </message>
    <message>
        <source>Hairpin Properties</source>
        <translation>Gabel-Eigenschaften</translation>
    </message>
    <message>
        <source>Hairpin height</source>
        <translation>Gabelhöhe</translation>
    </message>
    <message>
        <source>Hairpins</source>
        <translation>Gabeln</translation>
    </message>
    <message>
        <source>Half</source>
        <translation>Halbe</translation>
    </message>
    <message>
        <source>Half-beam direction</source>
        <translation>Richtung des Halbbalkens</translation>
    </message>
    <message>
        <source>Halo Pad</source>
        <translation>Halo-Pad</translation>
    </message>
    <message>
        <source>Hand Clap</source>
        <translation>Händeklatschen</translation>
    </message>
    <message>
        <source>Hand tool
 Hand tool</source>
        <translation>Handwerkzeug
 Handwerkzeug</translation>
    </message>
    <message>
        <source>Harmo Pan</source>
        <translation>Harmo-Pan</translation>
    </message>
    <message>
        <source>Harmonica</source>
        <translation>Mundharmonika</translation>
    </message>
    <message>
        <source>Harp 1</source>
        <translation>Harfe 1</translation>
    </message>
    <message>
        <source>Harp 2</source>
        <translation>Harfe 2</translation>
    </message>
    <message>
        <source>Harpsi 1</source>
        <translation>Cembalo 1</translation>
    </message>
    <message>
        <source>Harpsi 2</source>
        <translation>Cembalo 2</translation>
    </message>
    <message>
        <source>Harpsi 3</source>
        <translation>Cembalo 3</translation>
    </message>
    <message>
        <source>Harpsichord</source>
        <translation>Cembalo</translation>
    </message>
    <message>
        <source>Header</source>
        <translation>Kopfzeile</translation>
    </message>
    <message>
        <source>Header Page</source>
        <translation>Titelseite</translation>
    </message>
    <message>
        <source>Height</source>
        <translation>Höhe</translation>
    </message>
    <message>
        <source>Helicopter</source>
        <translation>Hubschrauber</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Hi Bongo</source>
        <translation>Hohe Bongo</translation>
    </message>
    <message>
        <source>Hi Wood Block</source>
        <translation>Hoher Holzblock</translation>
    </message>
    <message>
        <source>Hi-Mid Tom</source>
        <translation>Hochmittleres Tom</translation>
    </message>
    <message>
        <source>Hidden symbol</source>
        <translation>Ausgeblendetes Symbol</translation>
    </message>
    <message>
        <source>Hide empty staves
Hide empty staves</source>
        <translation>Leere Notenzeilen ausblenden
Leere Notenzeilen ausblenden</translation>
    </message>
    <message>
        <source>Hide the graphical controllers
Invisible</source>
        <translation>Die grafischen Controller ausblenden
Unsichtbar</translation>
    </message>
    <message>
        <source>Hide the page image
Hide page image</source>
        <translation>Das Seitenbild ausblenden
Seitenbild ausblenden</translation>
    </message>
    <message>
        <source>High Agogo</source>
        <translation>Hohe Agogo</translation>
    </message>
    <message>
        <source>High Floor Tom</source>
        <translation>Hohes Standtom</translation>
    </message>
    <message>
        <source>High Timbale</source>
        <translation>Hohe Timbale</translation>
    </message>
    <message>
        <source>High Tom</source>
        <translation>Hohes Tom</translation>
    </message>
    <message>
        <source>Highlighted</source>
        <translation>Hervorgehoben</translation>
    </message>
    <message>
        <source>Highlighted Vert. Event</source>
        <translation>Hervorgehobenes vert. Ereignis</translation>
    </message>
    <message>
        <source>Honky-tonk Piano</source>
        <translation>Honky-Tonk-Klavier</translation>
    </message>
    <message>
        <source>Honkytonk</source>
        <translation>Honky-Tonk</translation>
    </message>
    <message>
        <source>Horizontal</source>
        <translation>Horizontal</translation>
    </message>
    <message>
        <source>Horizontal position:</source>
        <translation>Horizontale Position:</translation>
    </message>
    <message>
        <source>Hours</source>
        <translation>Stunden</translation>
    </message>
    <message>
        <source>Ice Rain</source>
        <translation>Eisregen</translation>
    </message>
    <message>
        <source>Ignore</source>
        <translation>Ignorieren</translation>
    </message>
    <message>
        <source>Ignore all errors</source>
        <translation>Alle Fehler ignorieren</translation>
    </message>
    <message>
        <source>Ignore error</source>
        <translation>Fehler ignorieren</translation>
    </message>
    <message>
        <source>Image</source>
        <translation>Bild</translation>
    </message>
    <message>
        <source>Image &amp;Information...</source>
        <translation>Bild&amp;informationen...</translation>
    </message>
    <message>
        <source>Image Editor</source>
        <translation>Bildeditor</translation>
    </message>
    <message>
        <source>Image Recognition</source>
        <translation>Bilderkennung</translation>
    </message>
    <message>
        <source>Image colors</source>
        <translation>Bildfarben</translation>
    </message>
    <message>
        <source>Image page background</source>
        <translation>Hintergrund der Bildseite</translation>
    </message>
    <message>
        <source>Images</source>
        <translation>Bilder</translation>
    </message>
    <message>
        <source>Images of the score</source>
        <translation>Bilder der Partitur</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>Importieren</translation>
    </message>
    <message>
        <source>Import a MusicXML file
Import MusicXML</source>
        <translation>Eine MusicXML-Datei importieren
MusicXML importieren</translation>
    </message>
    <message>
        <source>Import text style</source>
        <translation>Textstil importieren</translation>
    </message>
    <message>
        <source>Importing file, please wait...</source>
        <translation>Datei wird importiert, bitte warten...</translation>
    </message>
    <message>
        <source>ImproveEnds
lock small proj. buff</source>
        <translation>Enden verbessern
kleinen Proj.-Puffer sperren</translation>
    </message>
    <message>
        <source>Incorrect file version</source>
        <translation>Falsche Dateiversion</translation>
    </message>
    <message>
        <source>Increase velocity of associated note.</source>
        <translation>Die Anschlagstärke der zugehörigen Note erhöhen.</translation>
    </message>
    <message>
        <source>Index</source>
        <translation>Index</translation>
    </message>
    <message>
        <source>Initializing scanner ...</source>
        <translation>Scanner wird initialisiert ...</translation>
    </message>
    <message>
        <source>Input device</source>
        <translation>Eingabegerät</translation>
    </message>
    <message>
        <source>Insert &apos;Adagio&apos; tempo</source>
        <translation>&apos;Adagio&apos; einfügen</translation>
    </message>
    <message>
        <source>Insert &apos;Allegretto&apos; tempo</source>
        <translation>&apos;Allegretto&apos; einfügen</translation>
    </message>
    <message>
        <source>Insert &apos;Allegro&apos; tempo</source>
        <translation>&apos;Allegro&apos; einfügen</translation>
    </message>
    <message>
        <source>Insert &apos;Andante&apos; tempo</source>
        <translation>&apos;Andante&apos; einfügen</translation>
    </message>
    <message>
        <source>Insert &apos;Largo&apos; tempo</source>
        <translation>&apos;Largo&apos; einfügen</translation>
    </message>
    <message>
        <source>Insert &apos;Lento&apos; tempo</source>
        <translation>&apos;Lento&apos; einfügen</translation>
    </message>
    <message>
        <source>Insert &apos;Prestissimo&apos; tempo</source>
        <translation>&apos;Prestissimo&apos; einfügen</translation>
    </message>
    <message>
        <source>Insert &apos;Presto&apos; tempo</source>
        <translation>&apos;Presto&apos; einfügen</translation>
    </message>
    <message>
        <source>Insert &apos;Repeat last measure&apos; symbol</source>
        <translation>Taktwiederholungszeichen einfügen</translation>
    </message>
    <message>
        <source>Insert &apos;a tempo&apos; tempo</source>
        <translation>&apos;a tempo&apos; einfügen</translation>
    </message>
    <message>
        <source>Insert &apos;f&apos; dynamics</source>
        <translation>&apos;f&apos; einfügen</translation>
    </message>
    <message>
        <source>Insert &apos;ff&apos; dynamics</source>
        <translation>&apos;ff&apos; einfügen</translation>
    </message>
    <message>
        <source>Insert &apos;fff&apos; dynamics</source>
        <translation>&apos;fff&apos; einfügen</translation>
    </message>
    <message>
        <source>Insert &apos;ffff&apos; dynamics</source>
        <translation>&apos;ffff&apos; einfügen</translation>
    </message>
    <message>
        <source>Insert &apos;fp&apos; dynamics</source>
        <translation>&apos;fp&apos; einfügen</translation>
    </message>
    <message>
        <source>Insert &apos;mf&apos; dynamics</source>
        <translation>&apos;mf&apos; einfügen</translation>
    </message>
    <message>
        <source>Insert &apos;mp&apos; dynamics</source>
        <translation>&apos;mp&apos; einfügen</translation>
    </message>
    <message>
        <source>Insert &apos;p&apos; dynamics</source>
        <translation>&apos;p&apos; einfügen</translation>
    </message>
    <message>
        <source>Insert &apos;pp&apos; dynamics</source>
        <translation>&apos;pp&apos; einfügen</translation>
    </message>
    <message>
        <source>Insert &apos;ppp&apos; dynamics</source>
        <translation>&apos;ppp&apos; einfügen</translation>
    </message>
    <message>
        <source>Insert &apos;pppp&apos; dynamics</source>
        <translation>&apos;pppp&apos; einfügen</translation>
    </message>
    <message>
        <source>Insert Clipboard contents
Paste</source>
        <translation>Inhalt der Zwischenablage einfügen
Einfügen</translation>
    </message>
    <message>
        <source>Insert a blank disc.</source>
        <translation>Legen Sie eine leere Disc ein.</translation>
    </message>
    <message>
        <source>Insert a new track
New track</source>
        <translation>Eine neue Spur einfügen
Neue Spur</translation>
    </message>
    <message>
        <source>Insert a staff above the current one
Insert staff above</source>
        <translation>Eine Notenzeile oberhalb der aktuellen einfügen
Notenzeile oberhalb einfügen</translation>
    </message>
    <message>
        <source>Insert a staff below the current one
Insert staff below</source>
        <translation>Eine Notenzeile unterhalb der aktuellen einfügen
Notenzeile unterhalb einfügen</translation>
    </message>
    <message>
        <source>Insert above</source>
        <translation>Oberhalb einfügen</translation>
    </message>
    <message>
        <source>Insert accelerando</source>
        <translation>Accelerando einfügen</translation>
    </message>
    <message>
        <source>Insert accidental</source>
        <translation>Vorzeichen einfügen</translation>
    </message>
    <message>
        <source>Insert alt repeat</source>
        <translation>Wiederholungsklammer einfügen</translation>
    </message>
    <message>
        <source>Insert arpeggio</source>
        <translation>Arpeggio einfügen</translation>
    </message>
    <message>
        <source>Insert barline</source>
        <translation>Taktstrich einfügen</translation>
    </message>
    <message>
        <source>Insert below</source>
        <translation>Unterhalb einfügen</translation>
    </message>
    <message>
        <source>Insert breath mark</source>
        <translation>Atemzeichen einfügen</translation>
    </message>
    <message>
        <source>Insert clef</source>
        <translation>Schlüssel einfügen</translation>
    </message>
    <message>
        <source>Insert clipboard contents in not standard way
Paste Special</source>
        <translation>Inhalt der Zwischenablage auf besondere Weise einfügen
Inhalte einfügen</translation>
    </message>
    <message>
        <source>Insert controller</source>
        <translation>Controller einfügen</translation>
    </message>
    <message>
        <source>Insert crescendo</source>
        <translation>Crescendo einfügen</translation>
    </message>
    <message>
        <source>Insert decrescendo</source>
        <translation>Decrescendo einfügen</translation>
    </message>
    <message>
        <source>Insert descelerando</source>
        <translation>Decelerando einfügen</translation>
    </message>
    <message>
        <source>Insert empty measures
Insert measures</source>
        <translation>Leere Takte einfügen
Takte einfügen</translation>
    </message>
    <message>
        <source>Insert expression</source>
        <translation>Ausdruck einfügen</translation>
    </message>
    <message>
        <source>Insert fermata</source>
        <translation>Fermate einfügen</translation>
    </message>
    <message>
        <source>Insert glissando</source>
        <translation>Glissando einfügen</translation>
    </message>
    <message>
        <source>Insert guitar chord</source>
        <translation>Gitarrenakkord einfügen</translation>
    </message>
    <message>
        <source>Insert instrument</source>
        <translation>Instrument einfügen</translation>
    </message>
    <message>
        <source>Insert jump symbol</source>
        <translation>Sprungzeichen einfügen</translation>
    </message>
    <message>
        <source>Insert legato</source>
        <translation>Legatobogen einfügen</translation>
    </message>
    <message>
        <source>Insert midi event</source>
        <translation>MIDI-Ereignis einfügen</translation>
    </message>
    <message>
        <source>Insert multi-measure rest symbol</source>
        <translation>Mehrtaktpause einfügen</translation>
    </message>
    <message>
        <source>Insert multiple tie</source>
        <translation>Mehrfach-Haltebogen einfügen</translation>
    </message>
    <message>
        <source>Insert notation object
Insert (C)</source>
        <translation>Notationsobjekt einfügen
Einfügen (C)</translation>
    </message>
    <message>
        <source>Insert note</source>
        <translation>Note einfügen</translation>
    </message>
    <message>
        <source>Insert ossia</source>
        <translation>Ossia einfügen</translation>
    </message>
    <message>
        <source>Insert ottava alto</source>
        <translation>Ottava alta einfügen</translation>
    </message>
    <message>
        <source>Insert ottava baso</source>
        <translation>Ottava bassa einfügen</translation>
    </message>
    <message>
        <source>Insert part</source>
        <translation>Stimme einfügen</translation>
    </message>
    <message>
        <source>Insert part above current
Insert part above</source>
        <translation>Stimme oberhalb der aktuellen einfügen
Stimme oberhalb einfügen</translation>
    </message>
    <message>
        <source>Insert part below current
Insert part below</source>
        <translation>Stimme unterhalb der aktuellen einfügen
Stimme unterhalb einfügen</translation>
    </message>
    <message>
        <source>Insert part system current
Insert system above</source>
        <translation>System oberhalb des aktuellen einfügen
System oberhalb einfügen</translation>
    </message>
    <message>
        <source>Insert pedal</source>
        <translation>Pedal einfügen</translation>
    </message>
    <message>
        <source>Insert pedal down &apos;*&apos; mark</source>
        <translation>Pedalzeichen &apos;*&apos; einfügen</translation>
    </message>
    <message>
        <source>Insert pedal down &apos;Ped&apos; mark</source>
        <translation>Pedalzeichen &apos;Ped&apos; einfügen</translation>
    </message>
    <message>
        <source>Insert rehearsal number</source>
        <translation>Studierzeichen einfügen</translation>
    </message>
    <message>
        <source>Insert rest</source>
        <translation>Pause einfügen</translation>
    </message>
    <message>
        <source>Insert rittenuto</source>
        <translation>Ritenuto einfügen</translation>
    </message>
    <message>
        <source>Insert staff</source>
        <translation>Notenzeile einfügen</translation>
    </message>
    <message>
        <source>Insert system</source>
        <translation>System einfügen</translation>
    </message>
    <message>
        <source>Insert tempo mark</source>
        <translation>Tempobezeichnung einfügen</translation>
    </message>
    <message>
        <source>Insert text</source>
        <translation>Text einfügen</translation>
    </message>
    <message>
        <source>Insert tie</source>
        <translation>Haltebogen einfügen</translation>
    </message>
    <message>
        <source>Insert time signature</source>
        <translation>Taktart einfügen</translation>
    </message>
    <message>
        <source>Insert tremolo</source>
        <translation>Tremolo einfügen</translation>
    </message>
    <message>
        <source>Insert trill</source>
        <translation>Triller einfügen</translation>
    </message>
    <message>
        <source>Insert tuplet</source>
        <translation>N-tole einfügen</translation>
    </message>
    <message>
        <source>Inside</source>
        <translation>Innen</translation>
    </message>
    <message>
        <source>Inside Bracket</source>
        <translation>Innerhalb der Klammer</translation>
    </message>
    <message>
        <source>Interface language</source>
        <translation>Sprache der Benutzeroberfläche</translation>
    </message>
    <message>
        <source>Invert image
Invert</source>
        <translation>Bild invertieren
Invertieren</translation>
    </message>
    <message>
        <source>Invert the colours of the image
Invert colours</source>
        <translation>Die Farben des Bildes umkehren
Farben umkehren</translation>
    </message>
    <message>
        <source>Inverted Mordent
Inverted Mordent</source>
        <translation>Pralltriller
Pralltriller</translation>
    </message>
    <message>
        <source>Irish Tin Whistle</source>
        <translation>Irische Blechflöte</translation>
    </message>
    <message>
        <source>It appears you are adding %s to groups of %i symbols containing %s.

Do you want to apply this tuplet to similar beamed groupings?</source>
        <translation>Offenbar fügen Sie %s zu Gruppen von %i Symbolen mit %s hinzu.

Möchten Sie diese N-tole auf ähnliche gebalkte Gruppen anwenden?</translation>
    </message>
    <message>
        <source>It appears you are trying to recognize an image in unsupported format.
Please convert the image to grayscale TIFF and try again.</source>
        <translation>Sie versuchen offenbar, ein Bild in einem nicht unterstützten Format zu erkennen.
Bitte wandeln Sie das Bild in ein Graustufen-TIFF um und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>Italic</source>
        <translation>Kursiv</translation>
    </message>
    <message>
        <source>Jazz Guitar</source>
        <translation>Jazzgitarre</translation>
    </message>
    <message>
        <source>Join selected stems
Vertical alignment</source>
        <translation>Ausgewählte Hälse verbinden
Vertikale Ausrichtung</translation>
    </message>
    <message>
        <source>Jukebox...</source>
        <translation>Jukebox...</translation>
    </message>
    <message>
        <source>Jump to the beginning
To beginning</source>
        <translation>Zum Anfang springen
Zum Anfang</translation>
    </message>
    <message>
        <source>Keep Overlay</source>
        <translation>Überlagerung beibehalten</translation>
    </message>
    <message>
        <source>Keep Playback Console open</source>
        <translation>Wiedergabekonsole geöffnet lassen</translation>
    </message>
    <message>
        <source>This music should be scanned at %d dpi.
Push RESET to return to your scanner&apos;s control window to update resolution (dpi).
Push IGNORE to continue and keep current resolution.</source>
        <translation>Diese Musik sollte mit %d dpi gescannt werden.
Drücken Sie ZURÜCKSETZEN, um zum Steuerfenster Ihres Scanners zurückzukehren und die Auflösung (dpi) anzupassen.
Drücken Sie IGNORIEREN, um fortzufahren und die aktuelle Auflösung beizubehalten.</translation>
    </message>
    <message>
        <source>Key</source>
        <translation>Tonart</translation>
    </message>
    <message>
        <source>Key Signature</source>
        <translation>Tonartvorzeichnung</translation>
    </message>
    <message>
        <source>Key signatures</source>
        <translation>Tonarten</translation>
    </message>
    <message>
        <source>Keyboard Shortcuts</source>
        <translation>Tastenkürzel</translation>
    </message>
    <message>
        <source>Keyboard shortcuts</source>
        <translation>Tastenkürzel</translation>
    </message>
    <message>
        <source>Landscape</source>
        <translation>Querformat</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Sprache</translation>
    </message>
    <message>
        <source>Lar&amp;gest</source>
        <translation>Sehr g&amp;roß</translation>
    </message>
    <message>
        <source>Largest System Found = %i part(s) found in %i systems&#13;
</source>
        <translation>Größtes gefundenes System = %i Stimme(n) in %i Systemen&#13;
</translation>
    </message>
    <message>
        <source>Largest System Found = %i part(s) found in 1 system on Page %i&#13;
</source>
        <translation>Größtes gefundenes System = %i Stimme(n) in 1 System auf Seite %i&#13;
</translation>
    </message>
    <message>
        <source>Launch Unify Score after Recognition</source>
        <translation>&apos;Partitur vereinheitlichen&apos; nach der Erkennung starten</translation>
    </message>
    <message>
        <source>Leave Articulations
(For playback)</source>
        <translation>Artikulationen beibehalten
(Für die Wiedergabe)</translation>
    </message>
    <message>
        <source>Left</source>
        <translation>Links</translation>
    </message>
    <message>
        <source>Left Beam
Left Beam</source>
        <translation>Balken links
Balken links</translation>
    </message>
    <message>
        <source>Left Page</source>
        <translation>Linke Seite</translation>
    </message>
    <message>
        <source>Left Repeat
Left Repeat</source>
        <translation>Wiederholung Anfang
Wiederholung Anfang</translation>
    </message>
    <message>
        <source>Legal (8.5 x 14 in.)</source>
        <translation>Legal (8,5 x 14 Zoll)</translation>
    </message>
    <message>
        <source>Length</source>
        <translation>Länge</translation>
    </message>
    <message>
        <source>Lengthen note duration of associated note.</source>
        <translation>Die Dauer der zugehörigen Note verlängern.</translation>
    </message>
    <message>
        <source>Let&apos;s make music!</source>
        <translation>Lass uns Musik machen!</translation>
    </message>
    <message>
        <source>Letter (8.5 x 11 in.)</source>
        <translation>Letter (8,5 x 11 Zoll)</translation>
    </message>
    <message>
        <source>Light leaking into the margins of scanned music and brackets that are cut off are the most likely causes of systems that are incorrectly joined or split. Press &apos;Open Image Editor&apos; to locate and fix these causes. Select &apos;Open Super System&apos; to view detailed information about the largest system found.</source>
        <translation>Licht, das in die Ränder der gescannten Noten fällt, und abgeschnittene Klammern sind die häufigsten Ursachen für falsch verbundene oder getrennte Systeme. Klicken Sie auf &apos;Bildeditor öffnen&apos;, um diese Ursachen zu finden und zu beheben. Wählen Sie &apos;Supersystem öffnen&apos;, um ausführliche Informationen über das größte gefundene System anzuzeigen.</translation>
    </message>
    <message>
        <source>Line style:</source>
        <translation>Linienstil:</translation>
    </message>
    <message>
        <source>Line tool
Line</source>
        <translation>Linienwerkzeug
Linie</translation>
    </message>
    <message>
        <source>Line/Staff Spacing...</source>
        <translation>Zeilen-/Notenzeilenabstand...</translation>
    </message>
    <message>
        <source>Lines</source>
        <translation>Linien</translation>
    </message>
    <message>
        <source>Load List</source>
        <translation>Liste laden</translation>
    </message>
    <message>
        <source>Loading file
%s
please wait...</source>
        <translation>Datei wird geladen
%s
bitte warten...</translation>
    </message>
    <message>
        <source>Lock the layout of the systems
Lock layout</source>
        <translation>Das Layout der Systeme sperren
Layout sperren</translation>
    </message>
    <message>
        <source>Lock to Time Signature</source>
        <translation>An Taktart binden</translation>
    </message>
    <message>
        <source>Lock to Time Signature:</source>
        <translation>An Taktart binden:</translation>
    </message>
    <message>
        <source>Long Guiro</source>
        <translation>Langer Guiro</translation>
    </message>
    <message>
        <source>Long View</source>
        <translation>Endlosansicht</translation>
    </message>
    <message>
        <source>Long Whistle</source>
        <translation>Langer Pfiff</translation>
    </message>
    <message>
        <source>Loop playback of the selected range
Loop</source>
        <translation>Den ausgewählten Bereich in einer Schleife wiedergeben
Schleife</translation>
    </message>
    <message>
        <source>Loose Leaf</source>
        <translation>Einzelblatt</translation>
    </message>
    <message>
        <source>Loose Leaf with Header Page</source>
        <translation>Einzelblatt mit Titelseite</translation>
    </message>
    <message>
        <source>Low Agogo</source>
        <translation>Tiefe Agogo</translation>
    </message>
    <message>
        <source>Low Bongo</source>
        <translation>Tiefe Bongo</translation>
    </message>
    <message>
        <source>Low Conga</source>
        <translation>Tiefe Conga</translation>
    </message>
    <message>
        <source>Low Floor Tom</source>
        <translation>Tiefes Standtom</translation>
    </message>
    <message>
        <source>Low Timbale</source>
        <translation>Tiefe Timbale</translation>
    </message>
    <message>
        <source>Low Tom</source>
        <translation>Tiefes Tom</translation>
    </message>
    <message>
        <source>Low Wood Block</source>
        <translation>Tiefer Holzblock</translation>
    </message>
    <message>
        <source>Low-Mid Tom</source>
        <translation>Tiefmittleres Tom</translation>
    </message>
    <message>
        <source>Lyric</source>
        <translation>Liedtext</translation>
    </message>
    <message>
        <source>Lyric
Lyric (Shift+L)</source>
        <translation>Liedtext
Liedtext (Shift+L)</translation>
    </message>
    <message>
        <source>Lyric Appearance</source>
        <translation>Darstellung des Liedtexts</translation>
    </message>
    <message>
        <source>Lyricist</source>
        <translation>Texter</translation>
    </message>
    <message>
        <source>Lyrics</source>
        <translation>Liedtext</translation>
    </message>
    <message>
        <source>MESSAGE</source>
        <translation>MELDUNG</translation>
    </message>
    <message>
        <source>MIDI File does not exist.</source>
        <translation>Die MIDI-Datei existiert nicht.</translation>
    </message>
    <message>
        <source>MIDI Format 0</source>
        <translation>MIDI-Format 0</translation>
    </message>
    <message>
        <source>MIDI Format 1</source>
        <translation>MIDI-Format 1</translation>
    </message>
    <message>
        <source>MIDI Format 2</source>
        <translation>MIDI-Format 2</translation>
    </message>
    <message>
        <source>MIDI Instrument defaults</source>
        <translation>MIDI-Instrument-Standardwerte</translation>
    </message>
    <message>
        <source>MIDI Panic</source>
        <translation>MIDI-Panik</translation>
    </message>
    <message>
        <source>MIDI creation, please wait...</source>
        <translation>MIDI wird erstellt, bitte warten...</translation>
    </message>
    <message>
        <source>MIDI file</source>
        <translation>MIDI-Datei</translation>
    </message>
    <message>
        <source>MIDI view colors</source>
        <translation>Farben der MIDI-Ansicht</translation>
    </message>
    <message>
        <source>MP3 Bitrate</source>
        <translation>MP3-Bitrate</translation>
    </message>
    <message>
        <source>MP3 Export</source>
        <translation>MP3-Export</translation>
    </message>
    <message>
        <source>Major</source>
        <translation>Dur</translation>
    </message>
    <message>
        <source>Margins</source>
        <translation>Ränder</translation>
    </message>
    <message>
        <source>Max possible</source>
        <translation>Maximal möglich</translation>
    </message>
    <message>
        <source>Measure</source>
        <translation>Takt</translation>
    </message>
    <message>
        <source>Measure %d</source>
        <translation>Takt %d</translation>
    </message>
    <message>
        <source>Measure Numbers</source>
        <translation>Taktnummern</translation>
    </message>
    <message>
        <source>Measure numbers</source>
        <translation>Taktnummern</translation>
    </message>
    <message>
        <source>Measure:Beat:Tick</source>
        <translation>Takt:Schlag:Tick</translation>
    </message>
    <message>
        <source>Measures</source>
        <translation>Takte</translation>
    </message>
    <message>
        <source>Measures with errors: %1</source>
        <translation>Takte mit Fehlern: %1</translation>
    </message>
    <message>
        <source>Melodic Tom</source>
        <translation>Melodisches Tom</translation>
    </message>
    <message>
        <source>Memory</source>
        <translation>Speicher</translation>
    </message>
    <message>
        <source>Memory is low. Please save your work.</source>
        <translation>Der Speicher wird knapp. Bitte speichern Sie Ihre Arbeit.</translation>
    </message>
    <message>
        <source>Merge systems</source>
        <translation>Systeme zusammenführen</translation>
    </message>
    <message>
        <source>Meta Event</source>
        <translation>Meta-Ereignis</translation>
    </message>
    <message>
        <source>Metal Pad</source>
        <translation>Metall-Pad</translation>
    </message>
    <message>
        <source>Metallic Pad</source>
        <translation>Metallisches Pad</translation>
    </message>
    <message>
        <source>Metronome</source>
        <translation>Metronom</translation>
    </message>
    <message>
        <source>Metronome Mark
Metronome Mark</source>
        <translation>Metronomangabe
Metronomangabe</translation>
    </message>
    <message>
        <source>Mezzosoprano Clef
Mezzosoprano Clef</source>
        <translation>Mezzosopranschlüssel
Mezzosopranschlüssel</translation>
    </message>
    <message>
        <source>Middle</source>
        <translation>Mitte</translation>
    </message>
    <message>
        <source>Middle Beam
Middle Beam</source>
        <translation>Balken Mitte
Balken Mitte</translation>
    </message>
    <message>
        <source>Midi</source>
        <translation>MIDI</translation>
    </message>
    <message>
        <source>Midi writing</source>
        <translation>Schreiben von MIDI-Dateien</translation>
    </message>
    <message>
        <source>Mini Console</source>
        <translation>Mini-Konsole</translation>
    </message>
    <message>
        <source>Minimize reformating</source>
        <translation>Neuformatierung minimieren</translation>
    </message>
    <message>
        <source>Minor</source>
        <translation>Moll</translation>
    </message>
    <message>
        <source>Minutes</source>
        <translation>Minuten</translation>
    </message>
    <message>
        <source>Mirror the image horizontally
Mirror horizontally</source>
        <translation>Das Bild horizontal spiegeln
Horizontal spiegeln</translation>
    </message>
    <message>
        <source>Mirror the image vertically
Mirror vertically</source>
        <translation>Das Bild vertikal spiegeln
Vertikal spiegeln</translation>
    </message>
    <message>
        <source>Mode</source>
        <translation>Modus</translation>
    </message>
    <message>
        <source>Modified</source>
        <translation>Geändert</translation>
    </message>
    <message>
        <source>Modify start time and velocity randomly</source>
        <translation>Startzeit und Anschlagstärke zufällig verändern</translation>
    </message>
    <message>
        <source>Mordent accidental:</source>
        <translation>Vorzeichen beim Mordent:</translation>
    </message>
    <message>
        <source>More redo actions
Redo List</source>
        <translation>Weitere Aktionen wiederholen
Wiederholen-Liste</translation>
    </message>
    <message>
        <source>More undo actions
Undo List</source>
        <translation>Weitere Aktionen rückgängig machen
Rückgängig-Liste</translation>
    </message>
    <message>
        <source>Move Down</source>
        <translation>Nach unten</translation>
    </message>
    <message>
        <source>Move Up</source>
        <translation>Nach oben</translation>
    </message>
    <message>
        <source>Move midi track</source>
        <translation>MIDI-Spur verschieben</translation>
    </message>
    <message>
        <source>Move note pitch/time</source>
        <translation>Tonhöhe/Zeit der Note verschieben</translation>
    </message>
    <message>
        <source>Move the playback position to the beginning
To beginning</source>
        <translation>Die Wiedergabeposition an den Anfang setzen
Zum Anfang</translation>
    </message>
    <message>
        <source>Move the selection one semitone down
Semitone down</source>
        <translation>Die Auswahl einen Halbton nach unten verschieben
Halbton tiefer</translation>
    </message>
    <message>
        <source>Move the selection one semitone up
Semitone up</source>
        <translation>Die Auswahl einen Halbton nach oben verschieben
Halbton höher</translation>
    </message>
    <message>
        <source>Move the selection one step down
Step down</source>
        <translation>Die Auswahl eine Stufe nach unten verschieben
Stufe tiefer</translation>
    </message>
    <message>
        <source>Move the selection one step up
Step up</source>
        <translation>Die Auswahl eine Stufe nach oben verschieben
Stufe höher</translation>
    </message>
    <message>
        <source>Multimeasure rests</source>
        <translation>Mehrtaktpausen</translation>
    </message>
    <message>
        <source>Multiple Tie
Multiple Tie</source>
        <translation>Mehrfach-Haltebogen
Mehrfach-Haltebogen</translation>
    </message>
    <message>
        <source>Multiple-measure Rest
Multiple-measure Rest</source>
        <translation>Mehrtaktpause
Mehrtaktpause</translation>
    </message>
    <message>
        <source>Music Box</source>
        <translation>Spieluhr</translation>
    </message>
    <message>
        <source>Mute Cuica</source>
        <translation>Gedämpfte Cuica</translation>
    </message>
    <message>
        <source>Mute Hi Conga</source>
        <translation>Gedämpfte hohe Conga</translation>
    </message>
    <message>
        <source>Mute Triangle</source>
        <translation>Gedämpfte Triangel</translation>
    </message>
    <message>
        <source>Muted Guitar</source>
        <translation>Gedämpfte Gitarre</translation>
    </message>
    <message>
        <source>Muted Trumpet</source>
        <translation>Gedämpfte Trompete</translation>
    </message>
    <message>
        <source>Names and abbreviations</source>
        <translation>Namen und Abkürzungen</translation>
    </message>
    <message>
        <source>Names only</source>
        <translation>Nur Namen</translation>
    </message>
    <message>
        <source>Natural
Natural (Ctrl+1)</source>
        <translation>Auflösungszeichen
Auflösungszeichen (Strg+1)</translation>
    </message>
    <message>
        <source>Near-best quality, not too slow</source>
        <translation>Nahezu beste Qualität, nicht zu langsam</translation>
    </message>
    <message>
        <source>Never</source>
        <translation>Nie</translation>
    </message>
    <message>
        <source>New &amp;MIDI</source>
        <translation>Neues &amp;MIDI-Dokument</translation>
    </message>
    <message>
        <source>New Age Pad</source>
        <translation>New-Age-Pad</translation>
    </message>
    <message>
        <source>New E&amp;NF...</source>
        <translation>Neues E&amp;NF-Dokument...</translation>
    </message>
    <message>
        <source>New Layout</source>
        <translation>Neues Layout</translation>
    </message>
    <message>
        <source>New Part Settings</source>
        <translation>Einstellungen für neue Stimmen</translation>
    </message>
    <message>
        <source>New Score</source>
        <translation>Neue Partitur</translation>
    </message>
    <message>
        <source>Next document
Next document</source>
        <translation>Nächstes Dokument
Nächstes Dokument</translation>
    </message>
    <message>
        <source>Next error</source>
        <translation>Nächster Fehler</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>No Drums</source>
        <translation>Kein Schlagzeug</translation>
    </message>
    <message>
        <source>No disc writer was found.</source>
        <translation>Es wurde kein Brenner gefunden.</translation>
    </message>
    <message>
        <source>No error</source>
        <translation>Kein Fehler</translation>
    </message>
    <message>
        <source>No errors found.</source>
        <translation>Keine Fehler gefunden.</translation>
    </message>
    <message>
        <source>No page images to recognize.</source>
        <translation>Es sind keine Seitenbilder zum Erkennen vorhanden.</translation>
    </message>
    <message>
        <source>No scanner is installed.</source>
        <translation>Es ist kein Scanner installiert.</translation>
    </message>
    <message>
        <source>No scanner was found.</source>
        <translation>Es wurde kein Scanner gefunden.</translation>
    </message>
    <message>
        <source>No snap</source>
        <translation>Nicht einrasten</translation>
    </message>
    <message>
        <source>No sound device is available for WAVE conversion.</source>
        <translation>Für die WAVE-Umwandlung ist kein Audiogerät verfügbar.</translation>
    </message>
    <message>
        <source>No staves were found on this page.</source>
        <translation>Auf dieser Seite wurden keine Notenzeilen gefunden.</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Keine</translation>
    </message>
    <message>
        <source>Normalize tempo Graphical Controllers by 20%
Normalize tempo 20%</source>
        <translation>Grafische Controller des Tempos auf 20% normalisieren
Tempo 20% normalisieren</translation>
    </message>
    <message>
        <source>Normalize tempo Graphical Controllers by 40%
Normalize tempo 40%</source>
        <translation>Grafische Controller des Tempos auf 40% normalisieren
Tempo 40% normalisieren</translation>
    </message>
    <message>
        <source>Normalize tempo Graphical Controllers by 60%
Normalize tempo 60%</source>
        <translation>Grafische Controller des Tempos auf 60% normalisieren
Tempo 60% normalisieren</translation>
    </message>
    <message>
        <source>Normalize tempo Graphical Controllers by 80%
Normalize tempo 80%</source>
        <translation>Grafische Controller des Tempos auf 80% normalisieren
Tempo 80% normalisieren</translation>
    </message>
    <message>
        <source>Normalize velocity Graphical Controllers by 20%
Normalize velocity 20%</source>
        <translation>Grafische Controller der Anschlagstärke auf 20% normalisieren
Anschlagstärke 20% normalisieren</translation>
    </message>
    <message>
        <source>Normalize velocity Graphical Controllers by 40%
Normalize velocity 40%</source>
        <translation>Grafische Controller der Anschlagstärke auf 40% normalisieren
Anschlagstärke 40% normalisieren</translation>
    </message>
    <message>
        <source>Normalize velocity Graphical Controllers by 60%
Normalize velocity 60%</source>
        <translation>Grafische Controller der Anschlagstärke auf 60% normalisieren
Anschlagstärke 60% normalisieren</translation>
    </message>
    <message>
        <source>Normalize velocity Graphical Controllers by 80%
Normalize velocity 80%</source>
        <translation>Grafische Controller der Anschlagstärke auf 80% normalisieren
Anschlagstärke 80% normalisieren</translation>
    </message>
    <message>
        <source>Normalize volume</source>
        <translation>Lautstärke normalisieren</translation>
    </message>
    <message>
        <source>Not enough disk space for the WAVE file.</source>
        <translation>Nicht genügend Speicherplatz für die WAVE-Datei.</translation>
    </message>
    <message>
        <source>Not enough memory while building the score.</source>
        <translation>Nicht genügend Speicher beim Aufbau der Partitur.</translation>
    </message>
    <message>
        <source>Not enough memory while checking the rhythm.</source>
        <translation>Nicht genügend Speicher bei der Rhythmusprüfung.</translation>
    </message>
    <message>
        <source>Not enough memory while laying out the score.</source>
        <translation>Nicht genügend Speicher beim Layout der Partitur.</translation>
    </message>
    <message>
        <source>Not enough memory while merging the pages.</source>
        <translation>Nicht genügend Speicher beim Zusammenführen der Seiten.</translation>
    </message>
    <message>
        <source>Not enough memory while recognising the notes.</source>
        <translation>Nicht genügend Speicher bei der Erkennung der Noten.</translation>
    </message>
    <message>
        <source>Not enough memory while recognising the text.</source>
        <translation>Nicht genügend Speicher bei der Texterkennung.</translation>
    </message>
    <message>
        <source>Not enough memory.</source>
        <translation>Nicht genügend Speicher.</translation>
    </message>
    <message>
        <source>Not enought memory. Check whether you really process music notation sheet and whether staffline are horizaonally oriented</source>
        <translation>Nicht genügend Speicher. Prüfen Sie, ob es sich wirklich um ein Notenblatt handelt und ob die Notenlinien waagerecht ausgerichtet sind</translation>
    </message>
    <message>
        <source>Note 1/1
Note 1/1 (1)</source>
        <translation>Ganze Note
Ganze Note (1)</translation>
    </message>
    <message>
        <source>Note 1/128
Note 1/128 (8)</source>
        <translation>Hundertachtundzwanzigstelnote
Hundertachtundzwanzigstelnote (8)</translation>
    </message>
    <message>
        <source>Note 1/16
Note 1/16 (5)</source>
        <translation>Sechzehntelnote
Sechzehntelnote (5)</translation>
    </message>
    <message>
        <source>Note 1/2
Note 1/2 (2)</source>
        <translation>Halbe Note
Halbe Note (2)</translation>
    </message>
    <message>
        <source>Note 1/32
Note 1/32 (6)</source>
        <translation>Zweiunddreißigstelnote
Zweiunddreißigstelnote (6)</translation>
    </message>
    <message>
        <source>Note 1/4
Note 1/4 (3)</source>
        <translation>Viertelnote
Viertelnote (3)</translation>
    </message>
    <message>
        <source>Note 1/64
Note 1/64 (7)</source>
        <translation>Vierundsechzigstelnote
Vierundsechzigstelnote (7)</translation>
    </message>
    <message>
        <source>Note 1/8
Note 1/8 (4)</source>
        <translation>Achtelnote
Achtelnote (4)</translation>
    </message>
    <message>
        <source>Note 2/1
Note 2/1 (9)</source>
        <translation>Doppelganze Note
Doppelganze Note (9)</translation>
    </message>
    <message>
        <source>Notes</source>
        <translation>Noten</translation>
    </message>
    <message>
        <source>Nothing</source>
        <translation>Nichts</translation>
    </message>
    <message>
        <source>Nothing is selected.</source>
        <translation>Es ist nichts ausgewählt.</translation>
    </message>
    <message>
        <source>Nothing to print.</source>
        <translation>Nichts zu drucken.</translation>
    </message>
    <message>
        <source>Notifications</source>
        <translation>Benachrichtigungen</translation>
    </message>
    <message>
        <source>Notify if changing staff properties will cause losing data</source>
        <translation>Benachrichtigen, wenn das Ändern von Notenzeilen-Eigenschaften zu Datenverlust führt</translation>
    </message>
    <message>
        <source>Nudge mode	Shift</source>
        <translation>Verschiebemodus	Shift</translation>
    </message>
    <message>
        <source>Number</source>
        <translation>Zahl</translation>
    </message>
    <message>
        <source>Number first measure</source>
        <translation>Ersten Takt nummerieren</translation>
    </message>
    <message>
        <source>Number of Systems Found = %i system(s) found on %i pages&#13;
</source>
        <translation>Anzahl gefundener Systeme = %i System(e) auf %i Seiten gefunden&#13;
</translation>
    </message>
    <message>
        <source>Number of measures = %i&#13;
</source>
        <translation>Anzahl der Takte = %i&#13;
</translation>
    </message>
    <message>
        <source>Number of pages = %i&#13;
</source>
        <translation>Anzahl der Seiten = %i&#13;
</translation>
    </message>
    <message>
        <source>Number of parts = %i&#13;
</source>
        <translation>Anzahl der Stimmen = %i&#13;
</translation>
    </message>
    <message>
        <source>Number of recent files</source>
        <translation>Anzahl zuletzt geöffneter Dateien</translation>
    </message>
    <message>
        <source>Numbers of barlines in systems aren&apos;t equal or there are no barlines. 
Please check barlines before merging.</source>
        <translation>Die Anzahl der Taktstriche ist nicht in allen Systemen gleich oder es gibt keine Taktstriche. 
Bitte prüfen Sie die Taktstriche vor dem Zusammenführen.</translation>
    </message>
    <message>
        <source>Numerator</source>
        <translation>Zähler</translation>
    </message>
    <message>
        <source>Numeric</source>
        <translation>Numerisch</translation>
    </message>
    <message>
        <source>Nylon Guitar</source>
        <translation>Nylongitarre</translation>
    </message>
    <message>
        <source>Nylon String Guit.</source>
        <translation>Nylongitarre</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>OK quality, really fast</source>
        <translation>Ausreichende Qualität, sehr schnell</translation>
    </message>
    <message>
        <source>OK-New</source>
        <translation>OK-Neu</translation>
    </message>
    <message>
        <source>Ocarina</source>
        <translation>Okarina</translation>
    </message>
    <message>
        <source>Octavas</source>
        <translation>Oktavierungen</translation>
    </message>
    <message>
        <source>Octave</source>
        <translation>Oktave</translation>
    </message>
    <message>
        <source>Odd pages</source>
        <translation>Ungerade Seiten</translation>
    </message>
    <message>
        <source>Off velocity</source>
        <translation>Loslass-Anschlagstärke</translation>
    </message>
    <message>
        <source>Online Help</source>
        <translation>Online-Hilfe</translation>
    </message>
    <message>
        <source>Open Brevisto file</source>
        <translation>Brevisto-Datei öffnen</translation>
    </message>
    <message>
        <source>Open Cuica</source>
        <translation>Offene Cuica</translation>
    </message>
    <message>
        <source>Open Event List View
Event List View</source>
        <translation>Ereignislisten-Ansicht öffnen
Ereignislisten-Ansicht</translation>
    </message>
    <message>
        <source>Open Hi Conga</source>
        <translation>Offene hohe Conga</translation>
    </message>
    <message>
        <source>Open Hi-Hat</source>
        <translation>Offene Hi-Hat</translation>
    </message>
    <message>
        <source>Open Image Editor</source>
        <translation>Bildeditor öffnen</translation>
    </message>
    <message>
        <source>Open Image File</source>
        <translation>Bilddatei öffnen</translation>
    </message>
    <message>
        <source>Open Karaoke View
Karaoke View</source>
        <translation>Die Karaoke-Ansicht öffnen
Karaoke-Ansicht</translation>
    </message>
    <message>
        <source>Open MIDI file</source>
        <translation>MIDI-Datei öffnen</translation>
    </message>
    <message>
        <source>Open Overview
Overview</source>
        <translation>Übersicht öffnen
Übersicht</translation>
    </message>
    <message>
        <source>Open Piano Roll View
Piano Roll View</source>
        <translation>Pianorollen-Ansicht öffnen
Pianorollen-Ansicht</translation>
    </message>
    <message>
        <source>Open Recent Score</source>
        <translation>Zuletzt geöffnete Partitur</translation>
    </message>
    <message>
        <source>Open Super System</source>
        <translation>Supersystem öffnen</translation>
    </message>
    <message>
        <source>Open Triangle</source>
        <translation>Offene Triangel</translation>
    </message>
    <message>
        <source>Open an existing document
Open</source>
        <translation>Ein vorhandenes Dokument öffnen
Öffnen</translation>
    </message>
    <message>
        <source>Open another window for the active document
New Window</source>
        <translation>Ein weiteres Fenster für das aktive Dokument öffnen
Neues Fenster</translation>
    </message>
    <message>
        <source>Open folder after saving</source>
        <translation>Ordner nach dem Speichern öffnen</translation>
    </message>
    <message>
        <source>Open in Image Editor</source>
        <translation>Im Bildeditor öffnen</translation>
    </message>
    <message>
        <source>Open in Image Editor after scanning</source>
        <translation>Nach dem Scannen im Bildeditor öffnen</translation>
    </message>
    <message>
        <source>Open the Task Window
Task Window</source>
        <translation>Das Aufgabenfenster öffnen
Aufgabenfenster</translation>
    </message>
    <message>
        <source>Open the editor of the VST plugin
VST plugin editor</source>
        <translation>Den Editor des VST-Plugins öffnen
VST-Plugin-Editor</translation>
    </message>
    <message>
        <source>Open the sample files</source>
        <translation>Beispieldateien öffnen</translation>
    </message>
    <message>
        <source>Open this document
Recent ENF Files</source>
        <translation>Dieses Dokument öffnen
Zuletzt geöffnete ENF-Dateien</translation>
    </message>
    <message>
        <source>Open this document
Recent file 2</source>
        <translation>Dieses Dokument öffnen
Zuletzt geöffnete Datei 2</translation>
    </message>
    <message>
        <source>Open this document
Recent file 3</source>
        <translation>Dieses Dokument öffnen
Zuletzt geöffnete Datei 3</translation>
    </message>
    <message>
        <source>Open this document
Recent file 4</source>
        <translation>Dieses Dokument öffnen
Zuletzt geöffnete Datei 4</translation>
    </message>
    <message>
        <source>Orche Hit</source>
        <translation>Orchesterschlag</translation>
    </message>
    <message>
        <source>Orchestra Hit</source>
        <translation>Orchesterschlag</translation>
    </message>
    <message>
        <source>Orchestral Harp</source>
        <translation>Orchesterharfe</translation>
    </message>
    <message>
        <source>Orientation</source>
        <translation>Ausrichtung</translation>
    </message>
    <message>
        <source>Ornaments</source>
        <translation>Verzierungen</translation>
    </message>
    <message>
        <source>Ossia (bottom)</source>
        <translation>Ossia (unten)</translation>
    </message>
    <message>
        <source>Ossia (top)</source>
        <translation>Ossia (oben)</translation>
    </message>
    <message>
        <source>Ottava alto
Ottava alto</source>
        <translation>Ottava alta
Ottava alta</translation>
    </message>
    <message>
        <source>Ottava basso
Ottava basso</source>
        <translation>Ottava bassa
Ottava bassa</translation>
    </message>
    <message>
        <source>Out of memory. Please close other programs and try again.</source>
        <translation>Kein Speicher mehr verfügbar. Bitte schließen Sie andere Programme und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>Output device</source>
        <translation>Ausgabegerät</translation>
    </message>
    <message>
        <source>Output folder</source>
        <translation>Ausgabeordner</translation>
    </message>
    <message>
        <source>Outside</source>
        <translation>Außen</translation>
    </message>
    <message>
        <source>Overdrive Guitar</source>
        <translation>Übersteuerte Gitarre</translation>
    </message>
    <message>
        <source>Overdriven Guitar</source>
        <translation>Übersteuerte Gitarre</translation>
    </message>
    <message>
        <source>Overlap mode</source>
        <translation>Überlappungsmodus</translation>
    </message>
    <message>
        <source>Overlap notes</source>
        <translation>Noten überlappen</translation>
    </message>
    <message>
        <source>Overlay</source>
        <translation>Überlagerung</translation>
    </message>
    <message>
        <source>Overlay colors</source>
        <translation>Überlagerungsfarben</translation>
    </message>
    <message>
        <source>Overlay view mode is the current view mode.
You can keep it as the default or turn it off in favor of the split-screen view mode.
Please choose:</source>
        <translation>Die Überlagerungsansicht ist der aktuelle Ansichtsmodus.
Sie können sie als Standard beibehalten oder zugunsten der geteilten Ansicht ausschalten.
Bitte wählen Sie:</translation>
    </message>
    <message>
        <source>PART: </source>
        <translation>STIMME: </translation>
    </message>
    <message>
        <source>PDF to Tiff conversion failed.</source>
        <translation>Umwandlung von PDF in TIFF fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Page</source>
        <translation>Seite</translation>
    </message>
    <message>
        <source>Page %1 could not be written to %2.</source>
        <translation>Seite %1 konnte nicht in %2 geschrieben werden.</translation>
    </message>
    <message>
        <source>Page %d</source>
        <translation>Seite %d</translation>
    </message>
    <message>
        <source>Page %d of %d</source>
        <translation>Seite %d von %d</translation>
    </message>
    <message>
        <source>Page Image Properties</source>
        <translation>Eigenschaften des Seitenbilds</translation>
    </message>
    <message>
        <source>Page Layout</source>
        <translation>Seitenlayout</translation>
    </message>
    <message>
        <source>Page Layouts</source>
        <translation>Seitenlayouts</translation>
    </message>
    <message>
        <source>Page Margins</source>
        <translation>Seitenränder</translation>
    </message>
    <message>
        <source>Page Numbering</source>
        <translation>Seitennummerierung</translation>
    </message>
    <message>
        <source>Page Type &amp; Printing</source>
        <translation>Seitentyp &amp; Druck</translation>
    </message>
    <message>
        <source>Page Types</source>
        <translation>Seitentypen</translation>
    </message>
    <message>
        <source>Page View</source>
        <translation>Seitenansicht</translation>
    </message>
    <message>
        <source>Page image %1 was not found.</source>
        <translation>Das Seitenbild %1 wurde nicht gefunden.</translation>
    </message>
    <message>
        <source>Page images</source>
        <translation>Seitenbilder</translation>
    </message>
    <message>
        <source>Page numbers</source>
        <translation>Seitenzahlen</translation>
    </message>
    <message>
        <source>Page settings</source>
        <translation>Seiteneinstellungen</translation>
    </message>
    <message>
        <source>Page size</source>
        <translation>Seitengröße</translation>
    </message>
    <message>
        <source>Page tools</source>
        <translation>Seitenwerkzeuge</translation>
    </message>
    <message>
        <source>Page type default settings</source>
        <translation>Standardeinstellungen für Seitentypen</translation>
    </message>
    <message>
        <source>Page units</source>
        <translation>Seiteneinheiten</translation>
    </message>
    <message>
        <source>Pages</source>
        <translation>Seiten</translation>
    </message>
    <message>
        <source>Palette colors</source>
        <translation>Palettenfarben</translation>
    </message>
    <message>
        <source>Pan Flute</source>
        <translation>Panflöte</translation>
    </message>
    <message>
        <source>Pan Pipes</source>
        <translation>Panflöte</translation>
    </message>
    <message>
        <source>Paper jam in the document feeder.</source>
        <translation>Papierstau im Dokumenteneinzug.</translation>
    </message>
    <message>
        <source>Paper source</source>
        <translation>Papierquelle</translation>
    </message>
    <message>
        <source>Parenthesis
Parenthesis</source>
        <translation>Klammer
Klammer</translation>
    </message>
    <message>
        <source>Part</source>
        <translation>Stimme</translation>
    </message>
    <message>
        <source>Part %2u, Track %2u</source>
        <translation>Stimme %2u, Spur %2u</translation>
    </message>
    <message>
        <source>Part %2u, Track %2u: %s</source>
        <translation>Stimme %2u, Spur %2u: %s</translation>
    </message>
    <message>
        <source>Part %d</source>
        <translation>Stimme %d</translation>
    </message>
    <message>
        <source>Part %i</source>
        <translation>Stimme %i</translation>
    </message>
    <message>
        <source>Part &amp;Linking...</source>
        <translation>Stimmen&amp;verknüpfung...</translation>
    </message>
    <message>
        <source>Part Abbreviations Only</source>
        <translation>Nur Stimmenabkürzungen</translation>
    </message>
    <message>
        <source>Part Linking
Part Linking</source>
        <translation>Stimmenverknüpfung
Stimmenverknüpfung</translation>
    </message>
    <message>
        <source>Part Names</source>
        <translation>Stimmennamen</translation>
    </message>
    <message>
        <source>Part Names Only</source>
        <translation>Nur Stimmennamen</translation>
    </message>
    <message>
        <source>Part Names and Abbreviations</source>
        <translation>Stimmennamen und Abkürzungen</translation>
    </message>
    <message>
        <source>Part Numbers</source>
        <translation>Stimmennummern</translation>
    </message>
    <message>
        <source>Part names</source>
        <translation>Stimmennamen</translation>
    </message>
    <message>
        <source>Part numbers</source>
        <translation>Stimmennummern</translation>
    </message>
    <message>
        <source>Parts</source>
        <translation>Stimmen</translation>
    </message>
    <message>
        <source>Parts per system</source>
        <translation>Stimmen pro System</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>Einfügen</translation>
    </message>
    <message>
        <source>Paste &amp;Replace</source>
        <translation>Einfügen und &amp;ersetzen</translation>
    </message>
    <message>
        <source>Paste &amp;Special...</source>
        <translation>Inhalte &amp;einfügen...</translation>
    </message>
    <message>
        <source>Paste an image from the Clipboard
Paste image</source>
        <translation>Ein Bild aus der Zwischenablage einfügen
Bild einfügen</translation>
    </message>
    <message>
        <source>Paste the selection opaquely
Opaque</source>
        <translation>Die Auswahl deckend einfügen
Deckend</translation>
    </message>
    <message>
        <source>Paste the selection transparently
Transparent</source>
        <translation>Die Auswahl transparent einfügen
Transparent</translation>
    </message>
    <message>
        <source>Pause between tracks</source>
        <translation>Pause zwischen den Titeln</translation>
    </message>
    <message>
        <source>Pedal Hi-Hat</source>
        <translation>Pedal-Hi-Hat</translation>
    </message>
    <message>
        <source>Pedal markings</source>
        <translation>Pedalzeichen</translation>
    </message>
    <message>
        <source>Percent</source>
        <translation>Prozent</translation>
    </message>
    <message>
        <source>Percussion</source>
        <translation>Schlagzeug</translation>
    </message>
    <message>
        <source>Percussion Clef
Percussion Clef</source>
        <translation>Schlagzeugschlüssel
Schlagzeugschlüssel</translation>
    </message>
    <message>
        <source>Percussion Map...</source>
        <translation>Schlagzeugbelegung...</translation>
    </message>
    <message>
        <source>Percussive Organ</source>
        <translation>Perkussive Orgel</translation>
    </message>
    <message>
        <source>Piano</source>
        <translation>Klavier</translation>
    </message>
    <message>
        <source>Piano roll colors</source>
        <translation>Farben der Pianorolle</translation>
    </message>
    <message>
        <source>Piccolo</source>
        <translation>Piccoloflöte</translation>
    </message>
    <message>
        <source>Piccolo 1</source>
        <translation>Piccoloflöte 1</translation>
    </message>
    <message>
        <source>Piccolo 2</source>
        <translation>Piccoloflöte 2</translation>
    </message>
    <message>
        <source>Pick Bass</source>
        <translation>E-Bass (Plektrum)</translation>
    </message>
    <message>
        <source>Picked Bass</source>
        <translation>E-Bass (Plektrum)</translation>
    </message>
    <message>
        <source>Pipe Org 1</source>
        <translation>Pfeifenorgel 1</translation>
    </message>
    <message>
        <source>Pipe Org 2</source>
        <translation>Pfeifenorgel 2</translation>
    </message>
    <message>
        <source>Pipe Org 3</source>
        <translation>Pfeifenorgel 3</translation>
    </message>
    <message>
        <source>Pipe Organ</source>
        <translation>Pfeifenorgel</translation>
    </message>
    <message>
        <source>Pitch</source>
        <translation>Tonhöhe</translation>
    </message>
    <message>
        <source>Pitch Bend Change</source>
        <translation>Pitch-Bend-Änderung</translation>
    </message>
    <message>
        <source>Pitch bend</source>
        <translation>Tonhöhenbeugung</translation>
    </message>
    <message>
        <source>Pizzicato Strings</source>
        <translation>Pizzicato-Streicher</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Abspielen</translation>
    </message>
    <message>
        <source>Play all measures</source>
        <translation>Alle Takte spielen</translation>
    </message>
    <message>
        <source>Play all measures as written</source>
        <translation>Alle Takte wie notiert spielen</translation>
    </message>
    <message>
        <source>Play as written</source>
        <translation>Wie notiert spielen</translation>
    </message>
    <message>
        <source>Play measures %i to %i</source>
        <translation>Takte %i bis %i spielen</translation>
    </message>
    <message>
        <source>Play metronome ticks during recording
Metronome</source>
        <translation>Während der Aufnahme Metronomklicks spielen
Metronom</translation>
    </message>
    <message>
        <source>Play-Pause	Space</source>
        <translation>Wiedergabe/Pause	Leertaste</translation>
    </message>
    <message>
        <source>Play/Pause playing
Play/Pause</source>
        <translation>Wiedergabe starten oder unterbrechen
Wiedergabe/Pause</translation>
    </message>
    <message>
        <source>Playback</source>
        <translation>Wiedergabe</translation>
    </message>
    <message>
        <source>Playback &amp;Setup...</source>
        <translation>Wiedergabe-&amp;Einrichtung...</translation>
    </message>
    <message>
        <source>Metronome Settings...</source>
        <translation>Metronom-Einstellungen...</translation>
    </message>
    <message>
        <source>Playback Console...</source>
        <translation>Wiedergabekonsole...</translation>
    </message>
    <message>
        <source>Playing</source>
        <translation>Wiedergabe läuft</translation>
    </message>
    <message>
        <source>Please Wait...</source>
        <translation>Bitte warten...</translation>
    </message>
    <message>
        <source>Please enter a style name.</source>
        <translation>Bitte geben Sie einen Stilnamen ein.</translation>
    </message>
    <message>
        <source>Please enter an integer</source>
        <translation>Bitte geben Sie eine ganze Zahl ein</translation>
    </message>
    <message>
        <source>Please enter an integer between %d and %d.</source>
        <translation>Bitte geben Sie eine ganze Zahl zwischen %d und %d ein.</translation>
    </message>
    <message>
        <source>Please enter an real value</source>
        <translation>Bitte geben Sie eine Zahl ein</translation>
    </message>
    <message>
        <source>Please enter an real value beetween %1 and %2</source>
        <translation>Bitte geben Sie eine Zahl zwischen %1 und %2 ein</translation>
    </message>
    <message>
        <source>Please enter name for new style.</source>
        <translation>Bitte geben Sie einen Namen für den neuen Stil ein.</translation>
    </message>
    <message>
        <source>Please enter text shorter than %1 characters</source>
        <translation>Bitte geben Sie einen Text mit weniger als %1 Zeichen ein</translation>
    </message>
    <message>
        <source>Please measure the line above and provide its length in the box below.
This will make the score appear on the screen with the same size as on the printed paper.</source>
        <translation>Bitte messen Sie die Linie oben und geben Sie ihre Länge im Feld unten ein.
Dann erscheint die Partitur auf dem Bildschirm in derselben Größe wie auf dem gedruckten Papier.</translation>
    </message>
    <message>
        <source>Please select a measure first.</source>
        <translation>Bitte wählen Sie zuerst einen Takt aus.</translation>
    </message>
    <message>
        <source>Please select a part first.</source>
        <translation>Bitte wählen Sie zuerst eine Stimme aus.</translation>
    </message>
    <message>
        <source>Please select a staff first.</source>
        <translation>Bitte wählen Sie zuerst eine Notenzeile aus.</translation>
    </message>
    <message>
        <source>Please use EDIT &gt; Select All. Then apply.</source>
        <translation>Bitte BEARBEITEN &gt; Alles auswählen verwenden und dann anwenden.</translation>
    </message>
    <message>
        <source>Please wait...</source>
        <translation>Bitte warten...</translation>
    </message>
    <message>
        <source>Poly. key press.</source>
        <translation>Poly. Tastendruck</translation>
    </message>
    <message>
        <source>Polysynth Pad</source>
        <translation>Polysynth-Pad</translation>
    </message>
    <message>
        <source>Portrait</source>
        <translation>Hochformat</translation>
    </message>
    <message>
        <source>Prefix</source>
        <translation>Präfix</translation>
    </message>
    <message>
        <source>Preparing page...</source>
        <translation>Seite wird vorbereitet...</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Vorschau</translation>
    </message>
    <message>
        <source>Previous document
Previous document</source>
        <translation>Vorheriges Dokument
Vorheriges Dokument</translation>
    </message>
    <message>
        <source>Previous error</source>
        <translation>Vorheriger Fehler</translation>
    </message>
    <message>
        <source>Print</source>
        <translation>Drucken</translation>
    </message>
    <message>
        <source>Print colors</source>
        <translation>Druckfarben</translation>
    </message>
    <message>
        <source>Print hidden symbols</source>
        <translation>Ausgeblendete Symbole drucken</translation>
    </message>
    <message>
        <source>Print in color</source>
        <translation>Farbig drucken</translation>
    </message>
    <message>
        <source>Print page margins</source>
        <translation>Seitenränder drucken</translation>
    </message>
    <message>
        <source>Print page numbers</source>
        <translation>Seitenzahlen drucken</translation>
    </message>
    <message>
        <source>Print the active document
Print</source>
        <translation>Das aktive Dokument drucken
Drucken</translation>
    </message>
    <message>
        <source>Print the active document directly
Quick Print</source>
        <translation>Das aktive Dokument direkt drucken
Schnelldruck</translation>
    </message>
    <message>
        <source>Printing</source>
        <translation>Drucken</translation>
    </message>
    <message>
        <source>Printing page %d of %d</source>
        <translation>Seite %d von %d wird gedruckt</translation>
    </message>
    <message>
        <source>Printing was cancelled.</source>
        <translation>Der Druck wurde abgebrochen.</translation>
    </message>
    <message>
        <source>Printing, please wait...</source>
        <translation>Druckvorgang, bitte warten...</translation>
    </message>
    <message>
        <source>Printing...</source>
        <translation>Drucken...</translation>
    </message>
    <message>
        <source>Pro&amp;gram Change...</source>
        <translation>Pro&amp;grammwechsel...</translation>
    </message>
    <message>
        <source>Processing.
Please wait...</source>
        <translation>Verarbeitung.
Bitte warten...</translation>
    </message>
    <message>
        <source>Program</source>
        <translation>Programm</translation>
    </message>
    <message>
        <source>Program Change</source>
        <translation>Programmwechsel</translation>
    </message>
    <message>
        <source>Program Preferences</source>
        <translation>Programmeinstellungen</translation>
    </message>
    <message>
        <source>Program Preferences...</source>
        <translation>Programmeinstellungen...</translation>
    </message>
    <message>
        <source>Program changeProgram change</source>
        <translation>Programmwechsel</translation>
    </message>
    <message>
        <source>Properties</source>
        <translation>Eigenschaften</translation>
    </message>
    <message>
        <source>Prt%i</source>
        <translation>St.%i</translation>
    </message>
    <message>
        <source>Quadruplet</source>
        <translation>Quartole</translation>
    </message>
    <message>
        <source>Quadruplet
Quadruplet</source>
        <translation>Quartole
Quartole</translation>
    </message>
    <message>
        <source>Quality</source>
        <translation>Qualität</translation>
    </message>
    <message>
        <source>Quarter</source>
        <translation>Viertel</translation>
    </message>
    <message>
        <source>Quick Start Guide</source>
        <translation>Schnellstartanleitung</translation>
    </message>
    <message>
        <source>Quintuplet
Quintuplet</source>
        <translation>Quintole
Quintole</translation>
    </message>
    <message>
        <source>Quit Brevisto 64</source>
        <translation>Brevisto 64 beenden</translation>
    </message>
    <message>
        <source>Quit the application; prompts to save documents
Exit</source>
        <translation>Die Anwendung beenden; fragt nach dem Speichern der Dokumente
Beenden</translation>
    </message>
    <message>
        <source>R&amp;eset Rubato</source>
        <translation>Rubato zu&amp;rücksetzen</translation>
    </message>
    <message>
        <source>REMINDER: You can always open and edit images before Recognition by going to FILE &gt; OPEN and selecting &apos;Image files&apos;.</source>
        <translation>HINWEIS: Sie können Bilder vor der Erkennung jederzeit über DATEI &gt; ÖFFNEN und die Auswahl &apos;Bilddateien&apos; öffnen und bearbeiten.</translation>
    </message>
    <message>
        <source>Ra&amp;ndomizer</source>
        <translation>&amp;Zufallsgenerator</translation>
    </message>
    <message>
        <source>Rain</source>
        <translation>Regen</translation>
    </message>
    <message>
        <source>Randomizer</source>
        <translation>Zufallsgenerator</translation>
    </message>
    <message>
        <source>Randomizer
Randomizer</source>
        <translation>Zufallsgenerator
Zufallsgenerator</translation>
    </message>
    <message>
        <source>Ratio</source>
        <translation>Verhältnis</translation>
    </message>
    <message>
        <source>ReachStaveEnds
lock small proj. buff</source>
        <translation>Notenzeilenenden erreichen
kleinen Proj.-Puffer sperren</translation>
    </message>
    <message>
        <source>Reading text...</source>
        <translation>Text wird gelesen...</translation>
    </message>
    <message>
        <source>Ready</source>
        <translation>Bereit</translation>
    </message>
    <message>
        <source>Recent ENF Files</source>
        <translation>Zuletzt geöffnete ENF-Dateien</translation>
    </message>
    <message>
        <source>Recognition</source>
        <translation>Erkennung</translation>
    </message>
    <message>
        <source>Recognition Statistics</source>
        <translation>Erkennungsstatistik</translation>
    </message>
    <message>
        <source>Recognition colors</source>
        <translation>Erkennungsfarben</translation>
    </message>
    <message>
        <source>Recognition errors</source>
        <translation>Erkennungsfehler</translation>
    </message>
    <message>
        <source>Recognition failed for page </source>
        <translation>Erkennung fehlgeschlagen für Seite </translation>
    </message>
    <message>
        <source>Recognition finished.</source>
        <translation>Erkennung abgeschlossen.</translation>
    </message>
    <message>
        <source>Recognition of file: 
</source>
        <translation>Erkennung der Datei: 
</translation>
    </message>
    <message>
        <source>Recognition of page %i</source>
        <translation>Erkennung von Seite %i</translation>
    </message>
    <message>
        <source>Recognition of page %i of %i</source>
        <translation>Erkennung von Seite %i von %i</translation>
    </message>
    <message>
        <source>Recognition postprocessing, please wait...</source>
        <translation>Nachbearbeitung der Erkennung, bitte warten...</translation>
    </message>
    <message>
        <source>Recognition process, please wait...</source>
        <translation>Erkennung läuft, bitte warten...</translation>
    </message>
    <message>
        <source>Recognition time = %i seconds&#13;
</source>
        <translation>Erkennungsdauer = %i Sekunden&#13;
</translation>
    </message>
    <message>
        <source>Recognition was cancelled.</source>
        <translation>Die Erkennung wurde abgebrochen.</translation>
    </message>
    <message>
        <source>Recognize after scanning</source>
        <translation>Nach dem Scannen erkennen</translation>
    </message>
    <message>
        <source>RecognizeChords: Not enough memory.</source>
        <translation>Akkorderkennung: Nicht genügend Speicher.</translation>
    </message>
    <message>
        <source>RecognizeSigns: Not enough memory.</source>
        <translation>Zeichenerkennung: Nicht genügend Speicher.</translation>
    </message>
    <message>
        <source>Recognized on</source>
        <translation>Erkannt am</translation>
    </message>
    <message>
        <source>Record MIDI input
Record</source>
        <translation>MIDI-Eingang aufnehmen
Aufnahme</translation>
    </message>
    <message>
        <source>Recorder</source>
        <translation>Blockflöte</translation>
    </message>
    <message>
        <source>Recording timed by external timer messages
External timer</source>
        <translation>Aufnahme nach externen Zeitgebernachrichten takten
Externer Zeitgeber</translation>
    </message>
    <message>
        <source>Recover file</source>
        <translation>Datei wiederherstellen</translation>
    </message>
    <message>
        <source>Redo %i actions</source>
        <translation>%i Aktionen wiederholen</translation>
    </message>
    <message>
        <source>Redo 1 action</source>
        <translation>1 Aktion wiederholen</translation>
    </message>
    <message>
        <source>Redo the previously undone action
Redo</source>
        <translation>Die zuletzt rückgängig gemachte Aktion wiederholen
Wiederholen</translation>
    </message>
    <message>
        <source>Reduce tempo for the duration of this note’s value.</source>
        <translation>Das Tempo für die Dauer dieses Notenwerts verringern.</translation>
    </message>
    <message>
        <source>Reed Organ</source>
        <translation>Harmonium</translation>
    </message>
    <message>
        <source>Rehearsal mark
Rehearsal</source>
        <translation>Studierzeichen
Studierzeichen</translation>
    </message>
    <message>
        <source>Rehearsal markRehearsal</source>
        <translation>Studierzeichen</translation>
    </message>
    <message>
        <source>Rehearsal marks
Rehearsal marks</source>
        <translation>Studierzeichen
Studierzeichen</translation>
    </message>
    <message>
        <source>Relink parts</source>
        <translation>Stimmen neu verknüpfen</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Remove All</source>
        <translation>Alle entfernen</translation>
    </message>
    <message>
        <source>Remove Articulations
(For notation programs)</source>
        <translation>Artikulationen entfernen
(Für Notationsprogramme)</translation>
    </message>
    <message>
        <source>Remove alt repeat</source>
        <translation>Wiederholungsklammer entfernen</translation>
    </message>
    <message>
        <source>Remove current staff
Remove staff</source>
        <translation>Die aktuelle Notenzeile entfernen
Notenzeile entfernen</translation>
    </message>
    <message>
        <source>Remove midi measure</source>
        <translation>MIDI-Takt entfernen</translation>
    </message>
    <message>
        <source>Remove midi system</source>
        <translation>MIDI-System entfernen</translation>
    </message>
    <message>
        <source>Remove midi track</source>
        <translation>MIDI-Spur entfernen</translation>
    </message>
    <message>
        <source>Remove part
Remove part</source>
        <translation>Stimme entfernen
Stimme entfernen</translation>
    </message>
    <message>
        <source>Remove swing from the selection
No swing</source>
        <translation>Swing aus der Auswahl entfernen
Kein Swing</translation>
    </message>
    <message>
        <source>Remove system
Remove system</source>
        <translation>System entfernen
System entfernen</translation>
    </message>
    <message>
        <source>Remove tempo mark</source>
        <translation>Tempobezeichnung entfernen</translation>
    </message>
    <message>
        <source>Remove useless clefs</source>
        <translation>Überflüssige Schlüssel entfernen</translation>
    </message>
    <message>
        <source>Removing a barline at the end of a system will cause notes to scroll to next system.</source>
        <translation>Das Entfernen eines Taktstrichs am Ende eines Systems verschiebt Noten in das nächste System.</translation>
    </message>
    <message>
        <source>Removing visibility of a staff will result in loss of notation information.
Do you want to remove visibility of this staff?</source>
        <translation>Das Ausblenden einer Notenzeile führt zum Verlust von Notationsinformationen.
Möchten Sie diese Notenzeile ausblenden?</translation>
    </message>
    <message>
        <source>Rename style</source>
        <translation>Stil umbenennen</translation>
    </message>
    <message>
        <source>Rendering audio, please wait...</source>
        <translation>Audio wird berechnet, bitte warten...</translation>
    </message>
    <message>
        <source>Repeat last measure
Repeat last measure</source>
        <translation>Taktwiederholung
Taktwiederholung</translation>
    </message>
    <message>
        <source>Repeat the last action
Repeat</source>
        <translation>Die letzte Aktion wiederholen
Wiederholen</translation>
    </message>
    <message>
        <source>Repeats</source>
        <translation>Wiederholungen</translation>
    </message>
    <message>
        <source>Replace specific text with different text
Replace</source>
        <translation>Bestimmten Text durch anderen ersetzen
Ersetzen</translation>
    </message>
    <message>
        <source>Replace with Clipboard contents
Paste Replace</source>
        <translation>Durch den Inhalt der Zwischenablage ersetzen
Einfügen und ersetzen</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Zurücksetzen</translation>
    </message>
    <message>
        <source>Reset colors</source>
        <translation>Farben zurücksetzen</translation>
    </message>
    <message>
        <source>Reset tempo Graphical Controllers
Reset Rubato</source>
        <translation>Grafische Controller des Tempos zurücksetzen
Rubato zurücksetzen</translation>
    </message>
    <message>
        <source>Reset the layout of the selected systems
Reset layout</source>
        <translation>Das Layout der ausgewählten Systeme zurücksetzen
Layout zurücksetzen</translation>
    </message>
    <message>
        <source>Reset to Factory Settings</source>
        <translation>Auf Werkseinstellungen zurücksetzen</translation>
    </message>
    <message>
        <source>Reset to Factory Settings...</source>
        <translation>Auf Werkseinstellungen zurücksetzen...</translation>
    </message>
    <message>
        <source>Reset velocity Graphical Controllers
Reset Velocity</source>
        <translation>Grafische Controller der Anschlagstärke zurücksetzen
Anschlagstärke zurücksetzen</translation>
    </message>
    <message>
        <source>Resolution</source>
        <translation>Auflösung</translation>
    </message>
    <message>
        <source>Resolution (dpi)</source>
        <translation>Auflösung (dpi)</translation>
    </message>
    <message>
        <source>Respace the selected measures
Respace</source>
        <translation>Die Abstände der ausgewählten Takte neu berechnen
Abstände neu berechnen</translation>
    </message>
    <message>
        <source>Respell the selected accidentals enharmonically
Enharmonic change</source>
        <translation>Die ausgewählten Vorzeichen enharmonisch verwechseln
Enharmonische Verwechslung</translation>
    </message>
    <message>
        <source>Rest 1/1
Rest 1/1 (Shift+1)</source>
        <translation>Ganze Pause
Ganze Pause (Shift+1)</translation>
    </message>
    <message>
        <source>Rest 1/128
Rest 1/128</source>
        <translation>Hundertachtundzwanzigstelpause
Hundertachtundzwanzigstelpause</translation>
    </message>
    <message>
        <source>Rest 1/16
Rest 1/16 (Shift+5)</source>
        <translation>Sechzehntelpause
Sechzehntelpause (Shift+5)</translation>
    </message>
    <message>
        <source>Rest 1/2
Rest 1/2 (Shift+2)</source>
        <translation>Halbe Pause
Halbe Pause (Shift+2)</translation>
    </message>
    <message>
        <source>Rest 1/32
Rest 1/32 (Shift+6)</source>
        <translation>Zweiunddreißigstelpause
Zweiunddreißigstelpause (Shift+6)</translation>
    </message>
    <message>
        <source>Rest 1/4
Rest 1/4 (Shift+3)</source>
        <translation>Viertelpause
Viertelpause (Shift+3)</translation>
    </message>
    <message>
        <source>Rest 1/64
Rest 1/64</source>
        <translation>Vierundsechzigstelpause
Vierundsechzigstelpause</translation>
    </message>
    <message>
        <source>Rest 1/8
Rest 1/8 (Shift+4)</source>
        <translation>Achtelpause
Achtelpause (Shift+4)</translation>
    </message>
    <message>
        <source>Rest 2/1
Rest 2/1</source>
        <translation>Doppelganze Pause
Doppelganze Pause</translation>
    </message>
    <message>
        <source>Restore Defa&amp;ult Voices</source>
        <translation>Standard&amp;stimmen wiederherstellen</translation>
    </message>
    <message>
        <source>Restore factory settings</source>
        <translation>Werkseinstellungen wiederherstellen</translation>
    </message>
    <message>
        <source>Restore last session</source>
        <translation>Letzte Sitzung wiederherstellen</translation>
    </message>
    <message>
        <source>Rests</source>
        <translation>Pausen</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>Fortsetzen</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Wiederholen</translation>
    </message>
    <message>
        <source>Reverse Cymbal</source>
        <translation>Rückwärts-Becken</translation>
    </message>
    <message>
        <source>Revert to Factory Settings...</source>
        <translation>Werkseinstellungen wiederherstellen...</translation>
    </message>
    <message>
        <source>Rewind	,</source>
        <translation>Zurückspulen	,</translation>
    </message>
    <message>
        <source>Rewind to the beginning of the score
Rewind</source>
        <translation>Zum Anfang der Partitur zurückspulen
Zurückspulen</translation>
    </message>
    <message>
        <source>Rhythm errors</source>
        <translation>Rhythmusfehler</translation>
    </message>
    <message>
        <source>Ride Bell</source>
        <translation>Ride-Glocke</translation>
    </message>
    <message>
        <source>Ride Cymbal 1</source>
        <translation>Ride-Becken 1</translation>
    </message>
    <message>
        <source>Ride Cymbal 2</source>
        <translation>Ride-Becken 2</translation>
    </message>
    <message>
        <source>Right</source>
        <translation>Rechts</translation>
    </message>
    <message>
        <source>Right Beam
Right Beam</source>
        <translation>Balken rechts
Balken rechts</translation>
    </message>
    <message>
        <source>Right Page</source>
        <translation>Rechte Seite</translation>
    </message>
    <message>
        <source>Right Repeat
Right Repeat</source>
        <translation>Wiederholung Ende
Wiederholung Ende</translation>
    </message>
    <message>
        <source>Ritenuto Properties</source>
        <translation>Ritenuto-Eigenschaften</translation>
    </message>
    <message>
        <source>Rock Organ</source>
        <translation>Rockorgel</translation>
    </message>
    <message>
        <source>Roland GS Drums</source>
        <translation>Roland-GS-Schlagzeug</translation>
    </message>
    <message>
        <source>Rotate the image 90 degrees to the left
Rotate left</source>
        <translation>Das Bild um 90 Grad nach links drehen
Nach links drehen</translation>
    </message>
    <message>
        <source>Rotate the image 90 degrees to the right
Rotate right</source>
        <translation>Das Bild um 90 Grad nach rechts drehen
Nach rechts drehen</translation>
    </message>
    <message>
        <source>Rotate the image by 180 degrees
Rotate 180</source>
        <translation>Das Bild um 180 Grad drehen
Um 180 Grad drehen</translation>
    </message>
    <message>
        <source>Round</source>
        <translation>Rund</translation>
    </message>
    <message>
        <source>Ru&amp;bato</source>
        <translation>Ru&amp;bato</translation>
    </message>
    <message>
        <source>S&amp;elect	O</source>
        <translation>Aus&amp;wählen	O</translation>
    </message>
    <message>
        <source>S&amp;elect...</source>
        <translation>Aus&amp;wählen...</translation>
    </message>
    <message>
        <source>S&amp;huttle on</source>
        <translation>&amp;Shuttle ein</translation>
    </message>
    <message>
        <source>S&amp;wing</source>
        <translation>S&amp;wing</translation>
    </message>
    <message>
        <source>Sample rate</source>
        <translation>Abtastrate</translation>
    </message>
    <message>
        <source>Save &amp;As...</source>
        <translation>Speichern &amp;unter...</translation>
    </message>
    <message>
        <source>Save List</source>
        <translation>Liste speichern</translation>
    </message>
    <message>
        <source>Save a backup copy</source>
        <translation>Sicherungskopie speichern</translation>
    </message>
    <message>
        <source>Save all modified documents
Save all</source>
        <translation>Alle geänderten Dokumente speichern
Alle speichern</translation>
    </message>
    <message>
        <source>Save as MP3</source>
        <translation>Als MP3 speichern</translation>
    </message>
    <message>
        <source>Save as MP3...</source>
        <translation>Als MP3 speichern...</translation>
    </message>
    <message>
        <source>Save as PDF...</source>
        <translation>Als PDF speichern...</translation>
    </message>
    <message>
        <source>Save automatically</source>
        <translation>Automatisch speichern</translation>
    </message>
    <message>
        <source>Save changes to %1?</source>
        <translation>Änderungen an %1 speichern?</translation>
    </message>
    <message>
        <source>Save rule</source>
        <translation>Speicherregel</translation>
    </message>
    <message>
        <source>Save the active document
Save</source>
        <translation>Das aktive Dokument speichern
Speichern</translation>
    </message>
    <message>
        <source>Save the active document with a new name
Save As</source>
        <translation>Das aktive Dokument unter einem neuen Namen speichern
Speichern unter</translation>
    </message>
    <message>
        <source>Save the active document with a new name
Save Copy As</source>
        <translation>Das aktive Dokument unter einem neuen Namen speichern
Kopie speichern unter</translation>
    </message>
    <message>
        <source>Save the playback as a WAVE file
Save as WAVE</source>
        <translation>Die Wiedergabe als WAVE-Datei speichern
Als WAVE speichern</translation>
    </message>
    <message>
        <source>Save the playback as a sound file
Save as sound file</source>
        <translation>Die Wiedergabe als Audiodatei speichern
Als Audiodatei speichern</translation>
    </message>
    <message>
        <source>Saving file, please wait...</source>
        <translation>Datei wird gespeichert, bitte warten...</translation>
    </message>
    <message>
        <source>Saving playback as WAVE...</source>
        <translation>Wiedergabe wird als WAVE gespeichert...</translation>
    </message>
    <message>
        <source>Saw Lead</source>
        <translation>Sägezahn-Lead</translation>
    </message>
    <message>
        <source>Sawtooth Lead</source>
        <translation>Sägezahn-Lead</translation>
    </message>
    <message>
        <source>Sax 1</source>
        <translation>Saxophon 1</translation>
    </message>
    <message>
        <source>Sax 2</source>
        <translation>Saxophon 2</translation>
    </message>
    <message>
        <source>Sax 3</source>
        <translation>Saxophon 3</translation>
    </message>
    <message>
        <source>Sax 4</source>
        <translation>Saxophon 4</translation>
    </message>
    <message>
        <source>Scale</source>
        <translation>Tonleiter</translation>
    </message>
    <message>
        <source>Scan Score</source>
        <translation>Partitur scannen</translation>
    </message>
    <message>
        <source>Scan View Window</source>
        <translation>Scan-Ansichtsfenster</translation>
    </message>
    <message>
        <source>Scan area</source>
        <translation>Scanbereich</translation>
    </message>
    <message>
        <source>Scan interface is not available.
Please choose Brevisto&apos;s interface in File &gt; Scan Music &gt; Select Scanner...</source>
        <translation>Die Scan-Schnittstelle ist nicht verfügbar.
Bitte wählen Sie die Oberfläche von Brevisto unter Datei &gt; Noten scannen &gt; Scanner wählen...</translation>
    </message>
    <message>
        <source>Scan multiple pages</source>
        <translation>Mehrere Seiten scannen</translation>
    </message>
    <message>
        <source>Scan settings</source>
        <translation>Scaneinstellungen</translation>
    </message>
    <message>
        <source>Scan with Brevisto&apos;s own interface
Brevisto&apos;s Interface</source>
        <translation>Mit der eigenen Oberfläche von Brevisto scannen
Brevisto-Oberfläche</translation>
    </message>
    <message>
        <source>Scan with the scanner&apos;s own interface
Scanner&apos;s Interface</source>
        <translation>Mit der eigenen Oberfläche des Scanners scannen
Scanner-Oberfläche</translation>
    </message>
    <message>
        <source>Scanned files folder</source>
        <translation>Ordner für gescannte Dateien</translation>
    </message>
    <message>
        <source>Scanner interface</source>
        <translation>Scanner-Oberfläche</translation>
    </message>
    <message>
        <source>Scanner not ready.</source>
        <translation>Scanner nicht bereit.</translation>
    </message>
    <message>
        <source>Scanning</source>
        <translation>Scannen</translation>
    </message>
    <message>
        <source>Scanning failed.</source>
        <translation>Scannen fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Scanning finished.</source>
        <translation>Scannen abgeschlossen.</translation>
    </message>
    <message>
        <source>Scanning page %d...</source>
        <translation>Seite %d wird gescannt...</translation>
    </message>
    <message>
        <source>Scanning was cancelled.</source>
        <translation>Das Scannen wurde abgebrochen.</translation>
    </message>
    <message>
        <source>Sci-fi</source>
        <translation>Science-Fiction</translation>
    </message>
    <message>
        <source>Score</source>
        <translation>Partitur</translation>
    </message>
    <message>
        <source>Score &amp;Header...</source>
        <translation>Partitur&amp;kopf...</translation>
    </message>
    <message>
        <source>Score Editing</source>
        <translation>Partiturbearbeitung</translation>
    </message>
    <message>
        <source>Score Page</source>
        <translation>Partiturseite</translation>
    </message>
    <message>
        <source>Score Part %2u</source>
        <translation>Partiturstimme %2u</translation>
    </message>
    <message>
        <source>Score Part %2u: %s</source>
        <translation>Partiturstimme %2u: %s</translation>
    </message>
    <message>
        <source>Score Properties</source>
        <translation>Partitur-Eigenschaften</translation>
    </message>
    <message>
        <source>Score Properties...</source>
        <translation>Partitur-Eigenschaften...</translation>
    </message>
    <message>
        <source>Score colors</source>
        <translation>Partiturfarben</translation>
    </message>
    <message>
        <source>Score editing</source>
        <translation>Partiturbearbeitung</translation>
    </message>
    <message>
        <source>Score structure</source>
        <translation>Partiturstruktur</translation>
    </message>
    <message>
        <source>Score symbols</source>
        <translation>Partitursymbole</translation>
    </message>
    <message>
        <source>Scores</source>
        <translation>Partituren</translation>
    </message>
    <message>
        <source>Search by keyword</source>
        <translation>Suche nach Stichwort</translation>
    </message>
    <message>
        <source>Searching associated image files</source>
        <translation>Zugeordnete Bilddateien werden gesucht</translation>
    </message>
    <message>
        <source>Searching failed.
The TIF image associated with this file was not found in home directory.
You may reconnect TIF/ENF files here: VIEW &gt; Associate Image Files.</source>
        <translation>Die Suche ist fehlgeschlagen.
Das dieser Datei zugeordnete TIF-Bild wurde im Benutzerordner nicht gefunden.
Sie können TIF- und ENF-Dateien hier neu verbinden: ANSICHT &gt; Bilddateien zuordnen.</translation>
    </message>
    <message>
        <source>Seashore</source>
        <translation>Meeresrauschen</translation>
    </message>
    <message>
        <source>Seconds</source>
        <translation>Sekunden</translation>
    </message>
    <message>
        <source>Seek failed</source>
        <translation>Positionieren fehlgeschlagen</translation>
    </message>
    <message>
        <source>Select &amp;All</source>
        <translation>&amp;Alles auswählen</translation>
    </message>
    <message>
        <source>Select A&amp;ll</source>
        <translation>&amp;Alles auswählen</translation>
    </message>
    <message>
        <source>Select Scanner Driver</source>
        <translation>Scannertreiber wählen</translation>
    </message>
    <message>
        <source>Select automatic drum track for ENF.
Drum Pattern</source>
        <translation>Automatische Schlagzeugspur für ENF auswählen.
Schlagzeugmuster</translation>
    </message>
    <message>
        <source>Select by time range and tracks
Select</source>
        <translation>Nach Zeitbereich und Spuren auswählen
Auswählen</translation>
    </message>
    <message>
        <source>Select scanner</source>
        <translation>Scanner wählen</translation>
    </message>
    <message>
        <source>Select symbols or area
Select (O)</source>
        <translation>Symbole oder Bereich auswählen
Auswählen (O)</translation>
    </message>
    <message>
        <source>Select the entire document
Select All</source>
        <translation>Das gesamte Dokument auswählen
Alles auswählen</translation>
    </message>
    <message>
        <source>Selected</source>
        <translation>Ausgewählt</translation>
    </message>
    <message>
        <source>Selected measure</source>
        <translation>Ausgewählter Takt</translation>
    </message>
    <message>
        <source>Selection</source>
        <translation>Auswahl</translation>
    </message>
    <message>
        <source>Selection &amp;Mode</source>
        <translation>Auswahl&amp;modus</translation>
    </message>
    <message>
        <source>Selection colors</source>
        <translation>Auswahlfarben</translation>
    </message>
    <message>
        <source>Selection tool
Select</source>
        <translation>Auswahlwerkzeug
Auswählen</translation>
    </message>
    <message>
        <source>Semitones</source>
        <translation>Halbtöne</translation>
    </message>
    <message>
        <source>Send incoming MIDI events to the output
MIDI echo</source>
        <translation>Eingehende MIDI-Ereignisse an den Ausgang senden
MIDI-Echo</translation>
    </message>
    <message>
        <source>Septuplet
Septuplet</source>
        <translation>Septole
Septole</translation>
    </message>
    <message>
        <source>Set Default Tempo/nDefault Tempo</source>
        <translation>Standardtempo festlegen</translation>
    </message>
    <message>
        <source>Set Play &amp;Range...</source>
        <translation>Wiedergabe&amp;bereich festlegen...</translation>
    </message>
    <message>
        <source>Set beginning page number:</source>
        <translation>Erste Seitenzahl festlegen:</translation>
    </message>
    <message>
        <source>Set default tempo</source>
        <translation>Standardtempo festlegen</translation>
    </message>
    <message>
        <source>Set default voices
Default voices</source>
        <translation>Standardstimmen festlegen
Standardstimmen</translation>
    </message>
    <message>
        <source>Set lyric</source>
        <translation>Liedtext festlegen</translation>
    </message>
    <message>
        <source>Set measures range for playback
Measure range</source>
        <translation>Taktbereich für die Wiedergabe festlegen
Taktbereich</translation>
    </message>
    <message>
        <source>Set the tempo of the selected measures
Tempo</source>
        <translation>Das Tempo der ausgewählten Takte festlegen
Tempo</translation>
    </message>
    <message>
        <source>Sextuplet
Sextuplet</source>
        <translation>Sextole
Sextole</translation>
    </message>
    <message>
        <source>Sharp
Sharp (Ctrl+3)</source>
        <translation>Kreuz
Kreuz (Strg+3)</translation>
    </message>
    <message>
        <source>Short Guiro</source>
        <translation>Kurzer Guiro</translation>
    </message>
    <message>
        <source>Short Whistle</source>
        <translation>Kurzer Pfiff</translation>
    </message>
    <message>
        <source>Shorten note duration of associated note.</source>
        <translation>Die Dauer der zugehörigen Note verkürzen.</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>Anzeigen</translation>
    </message>
    <message>
        <source>Show &amp;Track 0</source>
        <translation>&amp;Spur 0 anzeigen</translation>
    </message>
    <message>
        <source>Show &amp;dashes</source>
        <translation>Binde&amp;striche anzeigen</translation>
    </message>
    <message>
        <source>Show &apos;Save as&apos; dialog after recognition</source>
        <translation>Nach der Erkennung den Dialog &apos;Speichern unter&apos; anzeigen</translation>
    </message>
    <message>
        <source>Show / hide measure</source>
        <translation>Takt ein-/ausblenden</translation>
    </message>
    <message>
        <source>Show Actual Playback</source>
        <translation>Tatsächliche Wiedergabe anzeigen</translation>
    </message>
    <message>
        <source>Show MIDI events of all tracks
All tracks</source>
        <translation>MIDI-Ereignisse aller Spuren anzeigen
Alle Spuren</translation>
    </message>
    <message>
        <source>Show MIDI events of the current track only
Current track</source>
        <translation>Nur die MIDI-Ereignisse der aktuellen Spur anzeigen
Aktuelle Spur</translation>
    </message>
    <message>
        <source>Show Task Window on Start</source>
        <translation>Aufgabenfenster beim Start anzeigen</translation>
    </message>
    <message>
        <source>Show active image information
Image Info</source>
        <translation>Informationen zum aktiven Bild anzeigen
Bildinfo</translation>
    </message>
    <message>
        <source>Show active staff</source>
        <translation>Aktive Notenzeile anzeigen</translation>
    </message>
    <message>
        <source>Show active staff line
Active Staff</source>
        <translation>Die aktive Notenzeile anzeigen
Aktive Notenzeile</translation>
    </message>
    <message>
        <source>Show all staves
Show all staves</source>
        <translation>Alle Notenzeilen anzeigen
Alle Notenzeilen anzeigen</translation>
    </message>
    <message>
        <source>Show and Print</source>
        <translation>Anzeigen und drucken</translation>
    </message>
    <message>
        <source>Show clefs</source>
        <translation>Schlüssel anzeigen</translation>
    </message>
    <message>
        <source>Show courtesy accidentals</source>
        <translation>Warnvorzeichen anzeigen</translation>
    </message>
    <message>
        <source>Show durations as measure, beat and tick
Duration as Measure:Beat:Tick</source>
        <translation>Dauern als Takt, Schlag und Tick anzeigen
Dauer als Takt:Schlag:Tick</translation>
    </message>
    <message>
        <source>Show durations as tick numbers
Duration as ticks</source>
        <translation>Dauern als Tickanzahl anzeigen
Dauer in Ticks</translation>
    </message>
    <message>
        <source>Show instrument change</source>
        <translation>Instrumentwechsel anzeigen</translation>
    </message>
    <message>
        <source>Show margins</source>
        <translation>Ränder anzeigen</translation>
    </message>
    <message>
        <source>Show no graphical controller
No controller</source>
        <translation>Keinen grafischen Controller anzeigen
Kein Controller</translation>
    </message>
    <message>
        <source>Show notification for hidden symbols</source>
        <translation>Hinweis zu ausgeblendeten Symbolen anzeigen</translation>
    </message>
    <message>
        <source>Show or hide hidden symbols
Hidden symbols</source>
        <translation>Ausgeblendete Symbole ein- oder ausblenden
Ausgeblendete Symbole</translation>
    </message>
    <message>
        <source>Show or hide the Mini Console
Toggle Mini Console</source>
        <translation>Mini-Konsole ein- oder ausblenden
Mini-Konsole ein/aus</translation>
    </message>
    <message>
        <source>Show or hide the Scan View Window
Scan View Window</source>
        <translation>Das Scan-Ansichtsfenster ein- oder ausblenden
Scan-Ansichtsfenster</translation>
    </message>
    <message>
        <source>Show or hide the composer
 Composer</source>
        <translation>Den Komponisten ein- oder ausblenden
 Komponist</translation>
    </message>
    <message>
        <source>Show or hide the lyrics
 Lyrics</source>
        <translation>Den Liedtext ein- oder ausblenden
 Liedtext</translation>
    </message>
    <message>
        <source>Show or hide the measure numbers
Measure numbers</source>
        <translation>Die Taktnummern ein- oder ausblenden
Taktnummern</translation>
    </message>
    <message>
        <source>Show or hide the page image beside the score
Image pane</source>
        <translation>Das Seitenbild neben der Partitur ein- oder ausblenden
Bildbereich</translation>
    </message>
    <message>
        <source>Show or hide the palettes
Palettes</source>
        <translation>Die Paletten ein- oder ausblenden
Paletten</translation>
    </message>
    <message>
        <source>Show or hide the part names
 Part names</source>
        <translation>Die Stimmennamen ein- oder ausblenden
 Stimmennamen</translation>
    </message>
    <message>
        <source>Show or hide the playback console
Playback Console</source>
        <translation>Die Wiedergabekonsole ein- oder ausblenden
Wiedergabekonsole</translation>
    </message>
    <message>
        <source>Show or hide the staff lines
Staff lines</source>
        <translation>Die Notenlinien ein- oder ausblenden
Notenlinien</translation>
    </message>
    <message>
        <source>Show or hide the status bar
Toggle StatusBar</source>
        <translation>Statusleiste ein- oder ausblenden
Statusleiste ein/aus</translation>
    </message>
    <message>
        <source>Show or hide the title
 Title</source>
        <translation>Den Titel ein- oder ausblenden
 Titel</translation>
    </message>
    <message>
        <source>Show or hide the toolbar
Toggle ToolBar</source>
        <translation>Symbolleiste ein- oder ausblenden
Symbolleiste ein/aus</translation>
    </message>
    <message>
        <source>Show part names:</source>
        <translation>Stimmennamen anzeigen:</translation>
    </message>
    <message>
        <source>Show paste options dialog before pasting</source>
        <translation>Vor dem Einfügen den Dialog der Einfügeoptionen anzeigen</translation>
    </message>
    <message>
        <source>Show summary after recognition</source>
        <translation>Nach der Erkennung eine Zusammenfassung anzeigen</translation>
    </message>
    <message>
        <source>Show the MIDI channels
Channels</source>
        <translation>Die MIDI-Kanäle anzeigen
Kanäle</translation>
    </message>
    <message>
        <source>Show the MIDI input monitor
MIDI monitor</source>
        <translation>Den MIDI-Eingangsmonitor anzeigen
MIDI-Monitor</translation>
    </message>
    <message>
        <source>Show the graphical controllers as lines
Line View</source>
        <translation>Die grafischen Controller als Linien anzeigen
Linienansicht</translation>
    </message>
    <message>
        <source>Show the graphical controllers filled
Filled View</source>
        <translation>Die grafischen Controller gefüllt anzeigen
Gefüllte Ansicht</translation>
    </message>
    <message>
        <source>Show the graphical controllers in the background
Background</source>
        <translation>Die grafischen Controller im Hintergrund anzeigen
Hintergrund</translation>
    </message>
    <message>
        <source>Show the image view
Image view</source>
        <translation>Die Bildansicht anzeigen
Bildansicht</translation>
    </message>
    <message>
        <source>Show the lyrics of the score
Lyrics</source>
        <translation>Den Liedtext der Partitur anzeigen
Liedtext</translation>
    </message>
    <message>
        <source>Show the next error measure
Next error</source>
        <translation>Den nächsten fehlerhaften Takt anzeigen
Nächster Fehler</translation>
    </message>
    <message>
        <source>Show the page image at a quarter of its size
Zoom 25%</source>
        <translation>Das Seitenbild in einem Viertel seiner Größe anzeigen
Zoom 25%</translation>
    </message>
    <message>
        <source>Show the page image at half its size
Zoom 50%</source>
        <translation>Das Seitenbild in halber Größe anzeigen
Zoom 50%</translation>
    </message>
    <message>
        <source>Show the page image at its normal size
Zoom normal</source>
        <translation>Das Seitenbild in normaler Größe anzeigen
Zoom normal</translation>
    </message>
    <message>
        <source>Show the page image of the current system
Show page image</source>
        <translation>Das Seitenbild des aktuellen Systems anzeigen
Seitenbild anzeigen</translation>
    </message>
    <message>
        <source>Show the page image only
Image only</source>
        <translation>Nur das Seitenbild anzeigen
Nur Bild</translation>
    </message>
    <message>
        <source>Show the parts in colour
Part colours</source>
        <translation>Die Instrumentstimmen farbig anzeigen
Instrumentfarben</translation>
    </message>
    <message>
        <source>Show the previous error measure
Previous error</source>
        <translation>Den vorherigen fehlerhaften Takt anzeigen
Vorheriger Fehler</translation>
    </message>
    <message>
        <source>Show the properties of the page image
Image properties</source>
        <translation>Die Eigenschaften des Seitenbilds anzeigen
Bildeigenschaften</translation>
    </message>
    <message>
        <source>Show the recognition statistics
Statistics</source>
        <translation>Die Erkennungsstatistik anzeigen
Statistik</translation>
    </message>
    <message>
        <source>Show the score and the page image one above the other
One above the other</source>
        <translation>Partitur und Seitenbild übereinander anzeigen
Übereinander</translation>
    </message>
    <message>
        <source>Show the score and the page image side by side
Side by side</source>
        <translation>Partitur und Seitenbild nebeneinander anzeigen
Nebeneinander</translation>
    </message>
    <message>
        <source>Show the score in long view
Long view</source>
        <translation>Die Partitur in der Endlosansicht anzeigen
Endlosansicht</translation>
    </message>
    <message>
        <source>Show the score in page view
Page view</source>
        <translation>Die Partitur in der Seitenansicht anzeigen
Seitenansicht</translation>
    </message>
    <message>
        <source>Show the score in system view
System view</source>
        <translation>Die Partitur in der Systemansicht anzeigen
Systemansicht</translation>
    </message>
    <message>
        <source>Show the score over the page image
Overlay</source>
        <translation>Die Partitur über dem Seitenbild anzeigen
Überlagerung</translation>
    </message>
    <message>
        <source>Show the score view
Score view</source>
        <translation>Die Partituransicht anzeigen
Partituransicht</translation>
    </message>
    <message>
        <source>Show the search for notation tools
Tool search</source>
        <translation>Die Suche nach Notationswerkzeugen anzeigen
Werkzeugsuche</translation>
    </message>
    <message>
        <source>Show the voices in colour
Voice colours</source>
        <translation>Die Stimmen farbig anzeigen
Stimmenfarben</translation>
    </message>
    <message>
        <source>Show the whole sequence
Zoom to fit</source>
        <translation>Die gesamte Sequenz anzeigen
Einpassen</translation>
    </message>
    <message>
        <source>Show tooltips</source>
        <translation>QuickInfos anzeigen</translation>
    </message>
    <message>
        <source>Show tuplet ratio</source>
        <translation>N-tolenverhältnis anzeigen</translation>
    </message>
    <message>
        <source>Show velocities as percent
Velocity as percent</source>
        <translation>Anschlagstärken in Prozent anzeigen
Anschlagstärke in Prozent</translation>
    </message>
    <message>
        <source>Show velocities as values from 0 to 127
Velocity as value</source>
        <translation>Anschlagstärken als Werte von 0 bis 127 anzeigen
Anschlagstärke als Wert</translation>
    </message>
    <message>
        <source>Show warning when data can be lost</source>
        <translation>Warnen, wenn Daten verloren gehen können</translation>
    </message>
    <message>
        <source>Show/Hide Playback Console
Playback Console</source>
        <translation>Wiedergabekonsole ein-/ausblenden
Wiedergabekonsole</translation>
    </message>
    <message>
        <source>Show/hide rythm errors
Error Measures</source>
        <translation>Rhythmusfehler ein-/ausblenden
Fehlerhafte Takte</translation>
    </message>
    <message>
        <source>Show:</source>
        <translation>Anzeigen:</translation>
    </message>
    <message>
        <source>Simulation finished.</source>
        <translation>Simulation abgeschlossen.</translation>
    </message>
    <message>
        <source>Sixteenth</source>
        <translation>Sechzehntel</translation>
    </message>
    <message>
        <source>Sixteenth Triplet</source>
        <translation>Sechzehnteltriole</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>Size (in %)</source>
        <translation>Größe (in %)</translation>
    </message>
    <message>
        <source>Slap Bass 1</source>
        <translation>Slapbass 1</translation>
    </message>
    <message>
        <source>Slap Bass 2</source>
        <translation>Slapbass 2</translation>
    </message>
    <message>
        <source>Slur Properties</source>
        <translation>Bogen-Eigenschaften</translation>
    </message>
    <message>
        <source>Slur properties</source>
        <translation>Bogen-Eigenschaften</translation>
    </message>
    <message>
        <source>Slurs (Legatos)</source>
        <translation>Bögen (Legati)</translation>
    </message>
    <message>
        <source>Sm&amp;allest</source>
        <translation>Sehr k&amp;lein</translation>
    </message>
    <message>
        <source>Smallest System Found = %i part(s) found in %i systems&#13;
</source>
        <translation>Kleinstes gefundenes System = %i Stimme(n) in %i Systemen&#13;
</translation>
    </message>
    <message>
        <source>Smallest System Found = %i part(s) found in 1 system on Page %i&#13;
</source>
        <translation>Kleinstes gefundenes System = %i Stimme(n) in 1 System auf Seite %i&#13;
</translation>
    </message>
    <message>
        <source>Snap notes</source>
        <translation>Noten einrasten</translation>
    </message>
    <message>
        <source>Snap to 32nd note grid point</source>
        <translation>Am Zweiunddreißigstelraster einrasten</translation>
    </message>
    <message>
        <source>Snap to 32nd triplet note grid point</source>
        <translation>Am Zweiunddreißigsteltriolenraster einrasten</translation>
    </message>
    <message>
        <source>Snap to eighth note grid point</source>
        <translation>Am Achtelraster einrasten</translation>
    </message>
    <message>
        <source>Snap to eighth triplet note grid point</source>
        <translation>Am Achteltriolenraster einrasten</translation>
    </message>
    <message>
        <source>Snap to half note grid point</source>
        <translation>Am Raster halber Noten einrasten</translation>
    </message>
    <message>
        <source>Snap to quarter note grid point</source>
        <translation>Am Viertelraster einrasten</translation>
    </message>
    <message>
        <source>Snap to sixteenth note grid point</source>
        <translation>Am Sechzehntelraster einrasten</translation>
    </message>
    <message>
        <source>Snap to sixteenth triplet note grid point</source>
        <translation>Am Sechzehnteltriolenraster einrasten</translation>
    </message>
    <message>
        <source>Snap to whole note grid point</source>
        <translation>Am Raster ganzer Noten einrasten</translation>
    </message>
    <message>
        <source>Soft Accent
Soft Accent</source>
        <translation>Weicher Akzent
Weicher Akzent</translation>
    </message>
    <message>
        <source>Solid</source>
        <translation>Durchgezogen</translation>
    </message>
    <message>
        <source>Solo Vox</source>
        <translation>Solostimme</translation>
    </message>
    <message>
        <source>Some changes were done.
You can now apply these changes, discard them or 
cancel changing current system, page or part.</source>
        <translation>Es wurden Änderungen vorgenommen.
Sie können diese Änderungen jetzt übernehmen, verwerfen oder 
das Ändern des aktuellen Systems, der Seite oder der Stimme abbrechen.</translation>
    </message>
    <message>
        <source>Song Position</source>
        <translation>Songposition</translation>
    </message>
    <message>
        <source>Song Select</source>
        <translation>Songauswahl</translation>
    </message>
    <message>
        <source>Soprano Clef
Soprano Clef</source>
        <translation>Sopranschlüssel
Sopranschlüssel</translation>
    </message>
    <message>
        <source>Soprano Sax</source>
        <translation>Sopransaxophon</translation>
    </message>
    <message>
        <source>Sound files (*.wav;*.mp3)|*.wav;*.mp3|All files (*.*)|*.*||</source>
        <translation>Audiodateien (*.wav;*.mp3)|*.wav;*.mp3|Alle Dateien (*.*)|*.*||</translation>
    </message>
    <message>
        <source>Space Voice</source>
        <translation>Sphärenstimme</translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>Geschwindigkeit</translation>
    </message>
    <message>
        <source>Splash Cymbal</source>
        <translation>Splash-Becken</translation>
    </message>
    <message>
        <source>Split Voices	H</source>
        <translation>Stimmen trennen	H</translation>
    </message>
    <message>
        <source>Split screen</source>
        <translation>Geteilter Bildschirm</translation>
    </message>
    <message>
        <source>Split screen </source>
        <translation>Geteilter Bildschirm </translation>
    </message>
    <message>
        <source>Split selected stems
Split voices</source>
        <translation>Ausgewählte Hälse trennen
Stimmen trennen</translation>
    </message>
    <message>
        <source>Split voices</source>
        <translation>Stimmen trennen</translation>
    </message>
    <message>
        <source>Spring-loaded tempo slider
Tempo</source>
        <translation>Federnder Temporegler
Tempo</translation>
    </message>
    <message>
        <source>Square Lead</source>
        <translation>Rechteck-Lead</translation>
    </message>
    <message>
        <source>Square Wave</source>
        <translation>Rechteckwelle</translation>
    </message>
    <message>
        <source>St. Strings Fast</source>
        <translation>Stereo-Streicher schnell</translation>
    </message>
    <message>
        <source>St. Strings Slow</source>
        <translation>Stereo-Streicher langsam</translation>
    </message>
    <message>
        <source>St. Trem. Strings</source>
        <translation>Stereo-Tremolo-Streicher</translation>
    </message>
    <message>
        <source>Staff</source>
        <translation>Notenzeile</translation>
    </message>
    <message>
        <source>Staff %d</source>
        <translation>Notenzeile %d</translation>
    </message>
    <message>
        <source>Staff / Part</source>
        <translation>Notenzeile / Stimme</translation>
    </message>
    <message>
        <source>Staff Properties</source>
        <translation>Notenzeilen-Eigenschaften</translation>
    </message>
    <message>
        <source>Staff Spacing...</source>
        <translation>Notenzeilenabstand...</translation>
    </message>
    <message>
        <source>Staff properties</source>
        <translation>Notenzeilen-Eigenschaften</translation>
    </message>
    <message>
        <source>Staff tools</source>
        <translation>Notenzeilen-Werkzeuge</translation>
    </message>
    <message>
        <source>Star Theme</source>
        <translation>Sternenthema</translation>
    </message>
    <message>
        <source>Start at page</source>
        <translation>Beginnen bei Seite</translation>
    </message>
    <message>
        <source>Start of alternative repetition
Start alt rep</source>
        <translation>Beginn der Wiederholungsklammer
Klammer Anfang</translation>
    </message>
    <message>
        <source>Start or pause playback
Play</source>
        <translation>Wiedergabe starten oder unterbrechen
Wiedergabe</translation>
    </message>
    <message>
        <source>Start recording new track on Play command
Record New Track</source>
        <translation>Aufnahme einer neuen Spur mit dem Wiedergabebefehl starten
Neue Spur aufnehmen</translation>
    </message>
    <message>
        <source>Start recording on Play command
Record</source>
        <translation>Aufnahme mit dem Wiedergabebefehl starten
Aufnahme</translation>
    </message>
    <message>
        <source>Start recording when 1-st external message comes
Synchro start</source>
        <translation>Aufnahme mit der ersten externen Nachricht starten
Synchronstart</translation>
    </message>
    <message>
        <source>Start scanning
Scan</source>
        <translation>Scannen starten
Scannen</translation>
    </message>
    <message>
        <source>Start time:</source>
        <translation>Startzeit:</translation>
    </message>
    <message>
        <source>Start:</source>
        <translation>Anfang:</translation>
    </message>
    <message>
        <source>Starting number</source>
        <translation>Startnummer</translation>
    </message>
    <message>
        <source>Starting program</source>
        <translation>Programmstart</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Staves</source>
        <translation>Notenzeilen</translation>
    </message>
    <message>
        <source>Staves per system</source>
        <translation>Notenzeilen pro System</translation>
    </message>
    <message>
        <source>Steel Drums</source>
        <translation>Steeldrums</translation>
    </message>
    <message>
        <source>Steel Guitar</source>
        <translation>Stahlsaitengitarre</translation>
    </message>
    <message>
        <source>Steel String Guit.</source>
        <translation>Stahlsaitengitarre</translation>
    </message>
    <message>
        <source>Stem length</source>
        <translation>Halslänge</translation>
    </message>
    <message>
        <source>Step Time Recording
Step Time Recording</source>
        <translation>Schrittaufnahme
Schrittaufnahme</translation>
    </message>
    <message>
        <source>Stereo Grand</source>
        <translation>Stereo-Flügel</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stopp</translation>
    </message>
    <message>
        <source>Stop attempting to find and replace tuplets in this document.</source>
        <translation>In diesem Dokument nicht mehr versuchen, N-tolen zu finden und zu ersetzen.</translation>
    </message>
    <message>
        <source>Stop playback
Stop</source>
        <translation>Wiedergabe anhalten
Stopp</translation>
    </message>
    <message>
        <source>Stop playing
Stop</source>
        <translation>Wiedergabe anhalten
Stopp</translation>
    </message>
    <message>
        <source>Stopped</source>
        <translation>Angehalten</translation>
    </message>
    <message>
        <source>Str Sect 1</source>
        <translation>Streicher 1</translation>
    </message>
    <message>
        <source>Str Sect 2</source>
        <translation>Streicher 2</translation>
    </message>
    <message>
        <source>Str Sect 3</source>
        <translation>Streicher 3</translation>
    </message>
    <message>
        <source>String Ensemble 1</source>
        <translation>Streicherensemble 1</translation>
    </message>
    <message>
        <source>String Ensemble 2</source>
        <translation>Streicherensemble 2</translation>
    </message>
    <message>
        <source>Style</source>
        <translation>Stil</translation>
    </message>
    <message>
        <source>Style exist!
Overwrite previous style definition?</source>
        <translation>Der Stil existiert bereits!
Vorherige Stildefinition überschreiben?</translation>
    </message>
    <message>
        <source>Style name:</source>
        <translation>Stilname:</translation>
    </message>
    <message>
        <source>Styles</source>
        <translation>Stile</translation>
    </message>
    <message>
        <source>Subtitle</source>
        <translation>Untertitel</translation>
    </message>
    <message>
        <source>Suggest Auto-tuplets</source>
        <translation>Automatische N-tolen vorschlagen</translation>
    </message>
    <message>
        <source>Swap stems</source>
        <translation>Hälse tauschen</translation>
    </message>
    <message>
        <source>Sweep Pad</source>
        <translation>Sweep-Pad</translation>
    </message>
    <message>
        <source>Swing pairs of beamed notes</source>
        <translation>Paare gebalkter Noten swingen</translation>
    </message>
    <message>
        <source>Swing playback
Swing playback</source>
        <translation>Swing-Wiedergabe
Swing-Wiedergabe</translation>
    </message>
    <message>
        <source>Switch between tabbed and windowed documents
Tabbed view</source>
        <translation>Zwischen Dokumenten in Registern und in Fenstern wechseln
Registeransicht</translation>
    </message>
    <message>
        <source>Switches between voice mode
Voice Visibility</source>
        <translation>Wechselt den Stimmenmodus
Stimmensichtbarkeit</translation>
    </message>
    <message>
        <source>Symbol Selection</source>
        <translation>Symbolauswahl</translation>
    </message>
    <message>
        <source>Syn Bass 1</source>
        <translation>Synthbass 1</translation>
    </message>
    <message>
        <source>Syn Bass 2</source>
        <translation>Synthbass 2</translation>
    </message>
    <message>
        <source>Syn Bass 3</source>
        <translation>Synthbass 3</translation>
    </message>
    <message>
        <source>Syn Bass 4</source>
        <translation>Synthbass 4</translation>
    </message>
    <message>
        <source>Syn Brass 1</source>
        <translation>Synth-Blech 1</translation>
    </message>
    <message>
        <source>Syn Brass 2</source>
        <translation>Synth-Blech 2</translation>
    </message>
    <message>
        <source>Syn Brass 3</source>
        <translation>Synth-Blech 3</translation>
    </message>
    <message>
        <source>Syn Brass 4</source>
        <translation>Synth-Blech 4</translation>
    </message>
    <message>
        <source>Syn Mallet</source>
        <translation>Synth-Mallet</translation>
    </message>
    <message>
        <source>Sync&amp;hronize</source>
        <translation>S&amp;ynchronisieren</translation>
    </message>
    <message>
        <source>If checked then all views show the same time range</source>
        <translation>Wenn aktiviert, zeigen alle Ansichten denselben Zeitbereich</translation>
    </message>
    <message>
        <source>Synth Bass 1</source>
        <translation>Synthbass 1</translation>
    </message>
    <message>
        <source>Synth Bass 2</source>
        <translation>Synthbass 2</translation>
    </message>
    <message>
        <source>Synth Brass 1</source>
        <translation>Synth-Blech 1</translation>
    </message>
    <message>
        <source>Synth Brass 2</source>
        <translation>Synth-Blech 2</translation>
    </message>
    <message>
        <source>Synth Calliope</source>
        <translation>Synth-Calliope</translation>
    </message>
    <message>
        <source>Synth Drum</source>
        <translation>Synth-Trommel</translation>
    </message>
    <message>
        <source>Synth Strings 1</source>
        <translation>Synth-Streicher 1</translation>
    </message>
    <message>
        <source>Synth Strings 2</source>
        <translation>Synth-Streicher 2</translation>
    </message>
    <message>
        <source>Synth Voice</source>
        <translation>Synth-Stimme</translation>
    </message>
    <message>
        <source>System</source>
        <translation>System</translation>
    </message>
    <message>
        <source>System Manager and Part Linking</source>
        <translation>System-Manager und Stimmenverknüpfung</translation>
    </message>
    <message>
        <source>System Message</source>
        <translation>Systemnachricht</translation>
    </message>
    <message>
        <source>System Reset</source>
        <translation>System-Reset</translation>
    </message>
    <message>
        <source>System Type in Part</source>
        <translation>Systemtyp in der Stimme</translation>
    </message>
    <message>
        <source>System View</source>
        <translation>Systemansicht</translation>
    </message>
    <message>
        <source>System manager changes</source>
        <translation>Änderungen im System-Manager</translation>
    </message>
    <message>
        <source>Systems</source>
        <translation>Systeme</translation>
    </message>
    <message>
        <source>Tabbed View</source>
        <translation>Registeransicht</translation>
    </message>
    <message>
        <source>Table of Contents</source>
        <translation>Inhaltsverzeichnis</translation>
    </message>
    <message>
        <source>Taiko Drum</source>
        <translation>Taiko-Trommel</translation>
    </message>
    <message>
        <source>Taiko Rim</source>
        <translation>Taiko-Rand</translation>
    </message>
    <message>
        <source>Tambourine</source>
        <translation>Tamburin</translation>
    </message>
    <message>
        <source>Tango Accordion</source>
        <translation>Bandoneon</translation>
    </message>
    <message>
        <source>Task Window...</source>
        <translation>Aufgabenfenster...</translation>
    </message>
    <message>
        <source>Telephone</source>
        <translation>Telefon</translation>
    </message>
    <message>
        <source>Telephone 1</source>
        <translation>Telefon 1</translation>
    </message>
    <message>
        <source>Telephone Ring</source>
        <translation>Telefonklingeln</translation>
    </message>
    <message>
        <source>Tempo Marking Properties</source>
        <translation>Eigenschaften der Tempobezeichnung</translation>
    </message>
    <message>
        <source>Tempo in Graphical Controllers
Rubato</source>
        <translation>Tempo in den grafischen Controllern
Rubato</translation>
    </message>
    <message>
        <source>Tempo mark properties</source>
        <translation>Tempobezeichnung-Eigenschaften</translation>
    </message>
    <message>
        <source>Tempo properties</source>
        <translation>Tempo-Eigenschaften</translation>
    </message>
    <message>
        <source>Tempo rubato properties</source>
        <translation>Tempo-rubato-Eigenschaften</translation>
    </message>
    <message>
        <source>Tenor Clef
Tenor Clef</source>
        <translation>Tenorschlüssel
Tenorschlüssel</translation>
    </message>
    <message>
        <source>Tenor Sax</source>
        <translation>Tenorsaxophon</translation>
    </message>
    <message>
        <source>Test mode</source>
        <translation>Testmodus</translation>
    </message>
    <message>
        <source>Text colors</source>
        <translation>Textfarben</translation>
    </message>
    <message>
        <source>Text style exists</source>
        <translation>Textstil vorhanden</translation>
    </message>
    <message>
        <source>Text style library</source>
        <translation>Textstilbibliothek</translation>
    </message>
    <message>
        <source>Text style named %s already exists in library. Do you want to overwrite the old style with the new one?</source>
        <translation>Ein Textstil namens %s ist in der Bibliothek bereits vorhanden. Möchten Sie den alten Stil durch den neuen überschreiben?</translation>
    </message>
    <message>
        <source>Text styles</source>
        <translation>Textstile</translation>
    </message>
    <message>
        <source>Text symbols</source>
        <translation>Textsymbole</translation>
    </message>
    <message>
        <source>Text with &apos;%s&apos; style will be associated with default style.
</source>
        <translation>Text im Stil &apos;%s&apos; wird dem Standardstil zugeordnet.
</translation>
    </message>
    <message>
        <source>The MIDI file %s could not be written.</source>
        <translation>Die MIDI-Datei %s konnte nicht geschrieben werden.</translation>
    </message>
    <message>
        <source>The MIDI input device could not be opened.</source>
        <translation>Das MIDI-Eingabegerät konnte nicht geöffnet werden.</translation>
    </message>
    <message>
        <source>The MIDI output device could not be opened.</source>
        <translation>Das MIDI-Ausgabegerät konnte nicht geöffnet werden.</translation>
    </message>
    <message>
        <source>The WAVE file could not be created.</source>
        <translation>Die WAVE-Datei konnte nicht erstellt werden.</translation>
    </message>
    <message>
        <source>The WAVE file could not be written.</source>
        <translation>Die WAVE-Datei konnte nicht geschrieben werden.</translation>
    </message>
    <message>
        <source>The autosave file could not be written.</source>
        <translation>Die Datei der automatischen Sicherung konnte nicht geschrieben werden.</translation>
    </message>
    <message>
        <source>The clipboard could not be opened.</source>
        <translation>Die Zwischenablage konnte nicht geöffnet werden.</translation>
    </message>
    <message>
        <source>The clipboard holds no data that can be pasted here.</source>
        <translation>Die Zwischenablage enthält keine Daten, die hier eingefügt werden können.</translation>
    </message>
    <message>
        <source>The command could not be carried out.</source>
        <translation>Der Befehl konnte nicht ausgeführt werden.</translation>
    </message>
    <message>
        <source>The data could not be copied to the clipboard.</source>
        <translation>Die Daten konnten nicht in die Zwischenablage kopiert werden.</translation>
    </message>
    <message>
        <source>The directory is full</source>
        <translation>Das Verzeichnis ist voll</translation>
    </message>
    <message>
        <source>The disc is not empty. Do you want to erase it?</source>
        <translation>Die Disc ist nicht leer. Möchten Sie sie löschen?</translation>
    </message>
    <message>
        <source>The disk is full</source>
        <translation>Der Datenträger ist voll</translation>
    </message>
    <message>
        <source>The disk is full. %1 could not be saved completely.</source>
        <translation>Der Datenträger ist voll. %1 konnte nicht vollständig gespeichert werden.</translation>
    </message>
    <message>
        <source>The document could not be created.</source>
        <translation>Das Dokument konnte nicht erstellt werden.</translation>
    </message>
    <message>
        <source>The document feeder is empty.</source>
        <translation>Der Dokumenteneinzug ist leer.</translation>
    </message>
    <message>
        <source>The document template was not found.</source>
        <translation>Die Dokumentvorlage wurde nicht gefunden.</translation>
    </message>
    <message>
        <source>The end of file occured</source>
        <translation>Das Dateiende wurde erreicht</translation>
    </message>
    <message>
        <source>The exchange file could not be read.</source>
        <translation>Die Austauschdatei konnte nicht gelesen werden.</translation>
    </message>
    <message>
        <source>The exchange file could not be written.</source>
        <translation>Die Austauschdatei konnte nicht geschrieben werden.</translation>
    </message>
    <message>
        <source>The file %1 could not be created.</source>
        <translation>Die Datei %1 konnte nicht erstellt werden.</translation>
    </message>
    <message>
        <source>The file %s could not be added.</source>
        <translation>Die Datei %s konnte nicht hinzugefügt werden.</translation>
    </message>
    <message>
        <source>The file %s could not be opened.</source>
        <translation>Die Datei %s konnte nicht geöffnet werden.</translation>
    </message>
    <message>
        <source>The file %s could not be saved.</source>
        <translation>Die Datei %s konnte nicht gespeichert werden.</translation>
    </message>
    <message>
        <source>The file could not be copied.</source>
        <translation>Die Datei konnte nicht kopiert werden.</translation>
    </message>
    <message>
        <source>The file could not be deleted.</source>
        <translation>Die Datei konnte nicht gelöscht werden.</translation>
    </message>
    <message>
        <source>The file could not be renamed.</source>
        <translation>Die Datei konnte nicht umbenannt werden.</translation>
    </message>
    <message>
        <source>The file is already open.</source>
        <translation>Die Datei ist bereits geöffnet.</translation>
    </message>
    <message>
        <source>The file is damaged and cannot be read.</source>
        <translation>Die Datei ist beschädigt und kann nicht gelesen werden.</translation>
    </message>
    <message>
        <source>The file is invalid</source>
        <translation>Die Datei ist ungültig</translation>
    </message>
    <message>
        <source>The file is read-only.</source>
        <translation>Die Datei ist schreibgeschützt.</translation>
    </message>
    <message>
        <source>The file is unnamed</source>
        <translation>Die Datei hat keinen Namen</translation>
    </message>
    <message>
        <source>The file name is too long.</source>
        <translation>Der Dateiname ist zu lang.</translation>
    </message>
    <message>
        <source>The files do not fit on the disc.</source>
        <translation>Die Dateien passen nicht auf die Disc.</translation>
    </message>
    <message>
        <source>The folder could not be created.</source>
        <translation>Der Ordner konnte nicht erstellt werden.</translation>
    </message>
    <message>
        <source>The frame window could not be created.</source>
        <translation>Das Rahmenfenster konnte nicht erstellt werden.</translation>
    </message>
    <message>
        <source>The image could not be rotated.</source>
        <translation>Das Bild konnte nicht gedreht werden.</translation>
    </message>
    <message>
        <source>The image is too small for recognition.</source>
        <translation>Das Bild ist für die Erkennung zu klein.</translation>
    </message>
    <message>
        <source>The image resolution is too low for recognition.</source>
        <translation>Die Bildauflösung ist für die Erkennung zu gering.</translation>
    </message>
    <message>
        <source>The image resolution is unknown; 300 dpi is assumed.</source>
        <translation>Die Bildauflösung ist unbekannt; es werden 300 dpi angenommen.</translation>
    </message>
    <message>
        <source>The list could not be read.</source>
        <translation>Die Liste konnte nicht gelesen werden.</translation>
    </message>
    <message>
        <source>The list could not be saved.</source>
        <translation>Die Liste konnte nicht gespeichert werden.</translation>
    </message>
    <message>
        <source>The manual was not found.
Please check your installation.</source>
        <translation>Das Handbuch wurde nicht gefunden.
Bitte überprüfen Sie Ihre Installation.</translation>
    </message>
    <message>
        <source>The number of measures differs between staves.</source>
        <translation>Die Anzahl der Takte ist nicht in allen Notenzeilen gleich.</translation>
    </message>
    <message>
        <source>The number of staves differs between systems.</source>
        <translation>Die Anzahl der Notenzeilen ist nicht in allen Systemen gleich.</translation>
    </message>
    <message>
        <source>The operation is not supported.</source>
        <translation>Der Vorgang wird nicht unterstützt.</translation>
    </message>
    <message>
        <source>The page image could not be loaded.</source>
        <translation>Das Seitenbild konnte nicht geladen werden.</translation>
    </message>
    <message>
        <source>The page images of this score could not be found.</source>
        <translation>Die Seitenbilder dieser Partitur wurden nicht gefunden.</translation>
    </message>
    <message>
        <source>The printer could not be opened.</source>
        <translation>Der Drucker konnte nicht geöffnet werden.</translation>
    </message>
    <message>
        <source>The registry key could not be opened.</source>
        <translation>Der Registrierungsschlüssel konnte nicht geöffnet werden.</translation>
    </message>
    <message>
        <source>The scanned pages could not be saved as %1; they are in %2.</source>
        <translation>Die gescannten Seiten konnten nicht als %1 gespeichert werden; sie befinden sich in %2.</translation>
    </message>
    <message>
        <source>The scanner could not be opened.</source>
        <translation>Der Scanner konnte nicht geöffnet werden.</translation>
    </message>
    <message>
        <source>The scanner could not be reached.</source>
        <translation>Der Scanner ist nicht erreichbar.</translation>
    </message>
    <message>
        <source>The scanner cover is open.</source>
        <translation>Der Scannerdeckel ist geöffnet.</translation>
    </message>
    <message>
        <source>The scanner is busy.</source>
        <translation>Der Scanner ist belegt.</translation>
    </message>
    <message>
        <source>The scanner is not ready.</source>
        <translation>Der Scanner ist nicht bereit.</translation>
    </message>
    <message>
        <source>The scanner reported an error.</source>
        <translation>Der Scanner hat einen Fehler gemeldet.</translation>
    </message>
    <message>
        <source>The score holds nothing to play.</source>
        <translation>Die Partitur enthält nichts zum Abspielen.</translation>
    </message>
    <message>
        <source>The score is empty.</source>
        <translation>Die Partitur ist leer.</translation>
    </message>
    <message>
        <source>The score structure has %d errors.</source>
        <translation>Die Partiturstruktur enthält %d Fehler.</translation>
    </message>
    <message>
        <source>The score structure is correct.</source>
        <translation>Die Partiturstruktur ist korrekt.</translation>
    </message>
    <message>
        <source>The selection is empty.</source>
        <translation>Die Auswahl ist leer.</translation>
    </message>
    <message>
        <source>The settings could not be saved.</source>
        <translation>Die Einstellungen konnten nicht gespeichert werden.</translation>
    </message>
    <message>
        <source>The software synthesizer could not be started.</source>
        <translation>Der Software-Synthesizer konnte nicht gestartet werden.</translation>
    </message>
    <message>
        <source>The sound file could not be written.</source>
        <translation>Die Audiodatei konnte nicht geschrieben werden.</translation>
    </message>
    <message>
        <source>The soundfont could not be loaded.</source>
        <translation>Der Soundfont konnte nicht geladen werden.</translation>
    </message>
    <message>
        <source>The text style library could not be read.</source>
        <translation>Die Textstilbibliothek konnte nicht gelesen werden.</translation>
    </message>
    <message>
        <source>The text style library could not be written.</source>
        <translation>Die Textstilbibliothek konnte nicht geschrieben werden.</translation>
    </message>
    <message>
        <source>The tree of the score structure is damaged.</source>
        <translation>Der Baum der Partiturstruktur ist beschädigt.</translation>
    </message>
    <message>
        <source>The view could not be created.</source>
        <translation>Die Ansicht konnte nicht erstellt werden.</translation>
    </message>
    <message>
        <source>The window could not be created.</source>
        <translation>Das Fenster konnte nicht erstellt werden.</translation>
    </message>
    <message>
        <source>There aren&apos;t drum events in selected region. Please correct your selection.</source>
        <translation>Im ausgewählten Bereich gibt es keine Schlagzeugereignisse. Bitte korrigieren Sie Ihre Auswahl.</translation>
    </message>
    <message>
        <source>This file was created by a newer version of the program.</source>
        <translation>Diese Datei wurde mit einer neueren Programmversion erstellt.</translation>
    </message>
    <message>
        <source>This is a retrieved file.
You should probably save it with a new name and compare it to the original source ENF file.
Go ahead and Save?</source>
        <translation>Dies ist eine wiederhergestellte Datei.
Sie sollten sie unter einem neuen Namen speichern und mit der ursprünglichen ENF-Datei vergleichen.
Jetzt speichern?</translation>
    </message>
    <message>
        <source>This is not MIDI file</source>
        <translation>Dies ist keine MIDI-Datei</translation>
    </message>
    <message>
        <source>This item has no parent.</source>
        <translation>Dieses Element hat kein übergeordnetes Element.</translation>
    </message>
    <message>
        <source>This item has too much child.
ENF Document should not exceed %d children.</source>
        <translation>Dieses Element hat zu viele Unterelemente.
Ein ENF-Dokument darf höchstens %d Unterelemente enthalten.</translation>
    </message>
    <message>
        <source>This item is referenced twice.</source>
        <translation>Auf dieses Element wird zweimal verwiesen.</translation>
    </message>
    <message>
        <source>This will reset all your preferences to default settings.

Are you sure you want to proceed?</source>
        <translation>Dadurch werden alle Ihre Einstellungen auf die Standardwerte zurückgesetzt.

Möchten Sie wirklich fortfahren?</translation>
    </message>
    <message>
        <source>Threshold</source>
        <translation>Schwellenwert</translation>
    </message>
    <message>
        <source>Tick Number</source>
        <translation>Ticknummer</translation>
    </message>
    <message>
        <source>Tie
Tie</source>
        <translation>Haltebogen
Haltebogen</translation>
    </message>
    <message>
        <source>Ties &amp; Slurs</source>
        <translation>Halte- &amp; Legatobögen</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Zeit</translation>
    </message>
    <message>
        <source>Time Signature</source>
        <translation>Taktart</translation>
    </message>
    <message>
        <source>Time Signature
Time Signature</source>
        <translation>Taktart
Taktart</translation>
    </message>
    <message>
        <source>Time signatures</source>
        <translation>Taktarten</translation>
    </message>
    <message>
        <source>Timpani</source>
        <translation>Pauken</translation>
    </message>
    <message>
        <source>Tine Electric Piano</source>
        <translation>Zungen-E-Piano</translation>
    </message>
    <message>
        <source>Tinker Bell</source>
        <translation>Glöckchen</translation>
    </message>
    <message>
        <source>Tinkle Bell</source>
        <translation>Glöckchen</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>Titel</translation>
    </message>
    <message>
        <source>To Coda
To Coda</source>
        <translation>Zur Coda
Zur Coda</translation>
    </message>
    <message>
        <source>Tonewheel Organ</source>
        <translation>Tonradorgel</translation>
    </message>
    <message>
        <source>Too many files are opened</source>
        <translation>Zu viele Dateien geöffnet</translation>
    </message>
    <message>
        <source>Top</source>
        <translation>Oben</translation>
    </message>
    <message>
        <source>Top staff</source>
        <translation>Oberste Notenzeile</translation>
    </message>
    <message>
        <source>Total time: %s</source>
        <translation>Gesamtdauer: %s</translation>
    </message>
    <message>
        <source>Track</source>
        <translation>Spur</translation>
    </message>
    <message>
        <source>Track %2u</source>
        <translation>Spur %2u</translation>
    </message>
    <message>
        <source>Track %2u : &lt;new track&gt;</source>
        <translation>Spur %2u : &lt;neue Spur&gt;</translation>
    </message>
    <message>
        <source>Track %d</source>
        <translation>Spur %d</translation>
    </message>
    <message>
        <source>Track %i</source>
        <translation>Titel %i</translation>
    </message>
    <message>
        <source>Track colors</source>
        <translation>Spurfarben</translation>
    </message>
    <message>
        <source>Tracks</source>
        <translation>Spuren</translation>
    </message>
    <message>
        <source>Transferring image...</source>
        <translation>Bild wird übertragen...</translation>
    </message>
    <message>
        <source>Transpose</source>
        <translation>Transponieren</translation>
    </message>
    <message>
        <source>Transpose the selection
Transpose</source>
        <translation>Die Auswahl transponieren
Transponieren</translation>
    </message>
    <message>
        <source>Transpose the selection one octave down
Octave down</source>
        <translation>Die Auswahl eine Oktave nach unten transponieren
Oktave tiefer</translation>
    </message>
    <message>
        <source>Transpose the selection one octave up
Octave up</source>
        <translation>Die Auswahl eine Oktave nach oben transponieren
Oktave höher</translation>
    </message>
    <message>
        <source>Transposed score</source>
        <translation>Transponierte Partitur</translation>
    </message>
    <message>
        <source>Treble Clef
Treble Clef</source>
        <translation>Violinschlüssel
Violinschlüssel</translation>
    </message>
    <message>
        <source>Tremolo Strings</source>
        <translation>Tremolo-Streicher</translation>
    </message>
    <message>
        <source>Triangle</source>
        <translation>Triangel</translation>
    </message>
    <message>
        <source>Trill</source>
        <translation>Triller</translation>
    </message>
    <message>
        <source>Trill
Trill</source>
        <translation>Triller
Triller</translation>
    </message>
    <message>
        <source>Trill properties</source>
        <translation>Triller-Eigenschaften</translation>
    </message>
    <message>
        <source>Triplet</source>
        <translation>Triole</translation>
    </message>
    <message>
        <source>Triplet
Triplet (T)</source>
        <translation>Triole
Triole (T)</translation>
    </message>
    <message>
        <source>Triplet Angle</source>
        <translation>Triolenwinkel</translation>
    </message>
    <message>
        <source>Trombone</source>
        <translation>Posaune</translation>
    </message>
    <message>
        <source>Trombone 1</source>
        <translation>Posaune 1</translation>
    </message>
    <message>
        <source>Trombone 2</source>
        <translation>Posaune 2</translation>
    </message>
    <message>
        <source>Trumpet</source>
        <translation>Trompete</translation>
    </message>
    <message>
        <source>Trumpet 1</source>
        <translation>Trompete 1</translation>
    </message>
    <message>
        <source>Trumpet 2</source>
        <translation>Trompete 2</translation>
    </message>
    <message>
        <source>Tube Bell</source>
        <translation>Röhrenglocke</translation>
    </message>
    <message>
        <source>Tubular Bells</source>
        <translation>Röhrenglocken</translation>
    </message>
    <message>
        <source>Tune Request</source>
        <translation>Stimmanforderung</translation>
    </message>
    <message>
        <source>Tuplet Appearance</source>
        <translation>Darstellung der N-tolen</translation>
    </message>
    <message>
        <source>Tuplet brackets</source>
        <translation>N-tolenklammern</translation>
    </message>
    <message>
        <source>Tuplet numbers</source>
        <translation>N-tolenziffern</translation>
    </message>
    <message>
        <source>Tuplets</source>
        <translation>N-tolen</translation>
    </message>
    <message>
        <source>Turn</source>
        <translation>Doppelschlag</translation>
    </message>
    <message>
        <source>Turn
Turn</source>
        <translation>Doppelschlag
Doppelschlag</translation>
    </message>
    <message>
        <source>Turn accidentals:</source>
        <translation>Vorzeichen beim Doppelschlag:</translation>
    </message>
    <message>
        <source>Turn the MIDI shuttle on or off
Shuttle</source>
        <translation>Den MIDI-Shuttle ein- oder ausschalten
Shuttle</translation>
    </message>
    <message>
        <source>Two Pages</source>
        <translation>Zwei Seiten</translation>
    </message>
    <message>
        <source>Underline</source>
        <translation>Unterstrichen</translation>
    </message>
    <message>
        <source>Undo %i actions</source>
        <translation>%i Aktionen rückgängig machen</translation>
    </message>
    <message>
        <source>Undo 1 action</source>
        <translation>1 Aktion rückgängig machen</translation>
    </message>
    <message>
        <source>Undo the last action
Undo</source>
        <translation>Die letzte Aktion rückgängig machen
Rückgängig</translation>
    </message>
    <message>
        <source>Unexpected end of MIDI file</source>
        <translation>Unerwartetes Ende der MIDI-Datei</translation>
    </message>
    <message>
        <source>Unify Key and Time Signatures
Unify Signatures</source>
        <translation>Tonart- und Taktvorzeichen vereinheitlichen
Vorzeichen vereinheitlichen</translation>
    </message>
    <message>
        <source>Unify Score</source>
        <translation>Partitur vereinheitlichen</translation>
    </message>
    <message>
        <source>Units &amp; zoom</source>
        <translation>Einheiten &amp; Zoom</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>Unbekannter Fehler</translation>
    </message>
    <message>
        <source>Unknown file format.</source>
        <translation>Unbekanntes Dateiformat.</translation>
    </message>
    <message>
        <source>Unnamed.enf</source>
        <translation>Unbenannt.enf</translation>
    </message>
    <message>
        <source>Unsupported audio format.</source>
        <translation>Nicht unterstütztes Audioformat.</translation>
    </message>
    <message>
        <source>Untitled</source>
        <translation>Unbenannt</translation>
    </message>
    <message>
        <source>Up Bow
Up Bow</source>
        <translation>Aufstrich
Aufstrich</translation>
    </message>
    <message>
        <source>User Guide</source>
        <translation>Benutzerhandbuch</translation>
    </message>
    <message>
        <source>User Interface</source>
        <translation>Benutzeroberfläche</translation>
    </message>
    <message>
        <source>VELOCITY</source>
        <translation>ANSCHLAGSTÄRKE</translation>
    </message>
    <message>
        <source>VST instrument</source>
        <translation>VST-Instrument</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Wert</translation>
    </message>
    <message>
        <source>Value 0-127</source>
        <translation>Wert 0-127</translation>
    </message>
    <message>
        <source>Velocities</source>
        <translation>Anschlagstärken</translation>
    </message>
    <message>
        <source>Velocity</source>
        <translation>Anschlag</translation>
    </message>
    <message>
        <source>Velocity in Graphical Controllers
Velocity</source>
        <translation>Anschlagstärke in den grafischen Controllern
Anschlagstärke</translation>
    </message>
    <message>
        <source>Velocity:</source>
        <translation>Anschlagstärke:</translation>
    </message>
    <message>
        <source>Verification failed.</source>
        <translation>Überprüfung fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Verifying...</source>
        <translation>Überprüfung...</translation>
    </message>
    <message>
        <source>Vertical</source>
        <translation>Vertikal</translation>
    </message>
    <message>
        <source>Vertical alignment</source>
        <translation>Vertikale Ausrichtung</translation>
    </message>
    <message>
        <source>Vertical position:</source>
        <translation>Vertikale Position:</translation>
    </message>
    <message>
        <source>Vibe 1</source>
        <translation>Vibraphon 1</translation>
    </message>
    <message>
        <source>Vibe 2</source>
        <translation>Vibraphon 2</translation>
    </message>
    <message>
        <source>Vibraphone</source>
        <translation>Vibraphon</translation>
    </message>
    <message>
        <source>View ENF only</source>
        <translation>Nur ENF anzeigen</translation>
    </message>
    <message>
        <source>View Mode</source>
        <translation>Ansichtsmodus</translation>
    </message>
    <message>
        <source>View Panes</source>
        <translation>Ansichtsbereiche</translation>
    </message>
    <message>
        <source>View TIFF and ENF</source>
        <translation>TIFF und ENF anzeigen</translation>
    </message>
    <message>
        <source>View TIFF only</source>
        <translation>Nur TIFF anzeigen</translation>
    </message>
    <message>
        <source>Viola</source>
        <translation>Bratsche</translation>
    </message>
    <message>
        <source>Violin</source>
        <translation>Violine</translation>
    </message>
    <message>
        <source>Violin 1</source>
        <translation>Violine 1</translation>
    </message>
    <message>
        <source>Violin 2</source>
        <translation>Violine 2</translation>
    </message>
    <message>
        <source>Voice</source>
        <translation>Stimme</translation>
    </message>
    <message>
        <source>Voice %d of %d</source>
        <translation>Stimme %d von %d</translation>
    </message>
    <message>
        <source>Voice 1</source>
        <translation>Stimme 1</translation>
    </message>
    <message>
        <source>Voice 2</source>
        <translation>Stimme 2</translation>
    </message>
    <message>
        <source>Voice 3</source>
        <translation>Stimme 3</translation>
    </message>
    <message>
        <source>Voice 4</source>
        <translation>Stimme 4</translation>
    </message>
    <message>
        <source>Voice Lead</source>
        <translation>Stimmen-Lead</translation>
    </message>
    <message>
        <source>Voice Oohs</source>
        <translation>Stimme Oohs</translation>
    </message>
    <message>
        <source>Voices</source>
        <translation>Stimmen</translation>
    </message>
    <message>
        <source>Volume</source>
        <translation>Lautstärke</translation>
    </message>
    <message>
        <source>WARNING</source>
        <translation>WARNUNG</translation>
    </message>
    <message>
        <source>WAVE conversion finished.</source>
        <translation>WAVE-Umwandlung abgeschlossen.</translation>
    </message>
    <message>
        <source>WAVE conversion was cancelled.</source>
        <translation>Die WAVE-Umwandlung wurde abgebrochen.</translation>
    </message>
    <message>
        <source>WAVE file</source>
        <translation>WAVE-Datei</translation>
    </message>
    <message>
        <source>Waiting for the scanner...</source>
        <translation>Warten auf den Scanner...</translation>
    </message>
    <message>
        <source>Warm Bell</source>
        <translation>Warme Glocke</translation>
    </message>
    <message>
        <source>Warm Pad</source>
        <translation>Warmes Pad</translation>
    </message>
    <message>
        <source>Warn while trying to move voice from one part to another</source>
        <translation>Warnen, wenn eine Stimme in ein anderes Instrument verschoben werden soll</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>Warning: File save failed
</source>
        <translation>Warnung: Speichern der Datei fehlgeschlagen
</translation>
    </message>
    <message>
        <source>Water Bells</source>
        <translation>Wasserglocken</translation>
    </message>
    <message>
        <source>What is first</source>
        <translation>Was zuerst eintritt</translation>
    </message>
    <message>
        <source>When any &apos;prev&apos; or &apos;next&apos; button is selected</source>
        <translation>Wenn eine Schaltfläche &apos;Zurück&apos; oder &apos;Weiter&apos; gewählt wird</translation>
    </message>
    <message>
        <source>Whistle</source>
        <translation>Pfeifen</translation>
    </message>
    <message>
        <source>Whistle 1</source>
        <translation>Pfeifen 1</translation>
    </message>
    <message>
        <source>Whistle 2</source>
        <translation>Pfeifen 2</translation>
    </message>
    <message>
        <source>Whole</source>
        <translation>Ganze</translation>
    </message>
    <message>
        <source>Whole page</source>
        <translation>Ganze Seite</translation>
    </message>
    <message>
        <source>Width</source>
        <translation>Breite</translation>
    </message>
    <message>
        <source>Windbell</source>
        <translation>Windglocke</translation>
    </message>
    <message>
        <source>Without first page</source>
        <translation>Ohne erste Seite</translation>
    </message>
    <message>
        <source>Wood Block</source>
        <translation>Holzblock</translation>
    </message>
    <message>
        <source>Write midi</source>
        <translation>MIDI schreiben</translation>
    </message>
    <message>
        <source>Writing disc...</source>
        <translation>Disc wird geschrieben...</translation>
    </message>
    <message>
        <source>Writing track %i of %i...</source>
        <translation>Titel %i von %i wird geschrieben...</translation>
    </message>
    <message>
        <source>Wrong MIDI status byte</source>
        <translation>Falsches MIDI-Statusbyte</translation>
    </message>
    <message>
        <source>Wrong MIDI track header</source>
        <translation>Falscher MIDI-Spurkopf</translation>
    </message>
    <message>
        <source>Xylophone</source>
        <translation>Xylophon</translation>
    </message>
    <message>
        <source>Yamaha XG Drums</source>
        <translation>Yamaha-XG-Schlagzeug</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>You cannot change number of parts in system.
Please check %1 part(s).</source>
        <translation>Die Anzahl der Stimmen im System kann nicht geändert werden.
Bitte %1 Stimme(n) markieren.</translation>
    </message>
    <message>
        <source>You cannot change number of parts in system.
Please uncheck %1 part(s).</source>
        <translation>Die Anzahl der Stimmen im System kann nicht geändert werden.
Bitte die Markierung von %1 Stimme(n) entfernen.</translation>
    </message>
    <message>
        <source>You cannot delete standard &apos;%s&apos; style!</source>
        <translation>Der Standardstil &apos;%s&apos; kann nicht gelöscht werden!</translation>
    </message>
    <message>
        <source>You have selected an option that may result in some loss of note data.
Do you want to create a new document with these changes?
(Original document will remain unchanged).</source>
        <translation>Sie haben eine Option gewählt, die zum Verlust von Notendaten führen kann.
Möchten Sie mit diesen Änderungen ein neues Dokument erstellen?
(Das ursprüngliche Dokument bleibt unverändert.)</translation>
    </message>
    <message>
        <source>You must restart the application for the changes to take effect.</source>
        <translation>Die Änderungen werden erst nach einem Neustart der Anwendung wirksam.</translation>
    </message>
    <message>
        <source>Zoom &amp;Normal</source>
        <translation>Zoom &amp;normal</translation>
    </message>
    <message>
        <source>Zoom In/Out
Zoom In/Out</source>
        <translation>Vergrößern/Verkleinern
Vergrößern/Verkleinern</translation>
    </message>
    <message>
        <source>Zoom calibration</source>
        <translation>Zoom-Kalibrierung</translation>
    </message>
    <message>
        <source>Zoom in
Zoom in</source>
        <translation>Vergrößern
Vergrößern</translation>
    </message>
    <message>
        <source>Zoom in horizontally
Zoom in</source>
        <translation>Horizontal vergrößern
Vergrößern</translation>
    </message>
    <message>
        <source>Zoom in on the image
Zoom in</source>
        <translation>Das Bild vergrößern
Vergrößern</translation>
    </message>
    <message>
        <source>Zoom out
Zoom out</source>
        <translation>Verkleinern
Verkleinern</translation>
    </message>
    <message>
        <source>Zoom out horizontally
Zoom out</source>
        <translation>Horizontal verkleinern
Verkleinern</translation>
    </message>
    <message>
        <source>Zoom out of the image
Zoom out</source>
        <translation>Das Bild verkleinern
Verkleinern</translation>
    </message>
    <message>
        <source>actions</source>
        <translation>Aktionen</translation>
    </message>
    <message>
        <source>and</source>
        <translation>und</translation>
    </message>
    <message>
        <source>apply changes</source>
        <translation>Änderungen übernehmen</translation>
    </message>
    <message>
        <source>ask for applying changes</source>
        <translation>nach dem Übernehmen der Änderungen fragen</translation>
    </message>
    <message>
        <source>discard changes</source>
        <translation>Änderungen verwerfen</translation>
    </message>
    <message>
        <source>dotted</source>
        <translation>punktierte</translation>
    </message>
    <message>
        <source>double</source>
        <translation>Doppelganze</translation>
    </message>
    <message>
        <source>duplets</source>
        <translation>Duolen</translation>
    </message>
    <message>
        <source>eighth</source>
        <translation>Achtel</translation>
    </message>
    <message>
        <source>half</source>
        <translation>Halbe</translation>
    </message>
    <message>
        <source>in all systems.</source>
        <translation>in allen Systemen.</translation>
    </message>
    <message>
        <source>in first system only.</source>
        <translation>nur im ersten System.</translation>
    </message>
    <message>
        <source>inches</source>
        <translation>Zoll</translation>
    </message>
    <message>
        <source>major</source>
        <translation>Dur</translation>
    </message>
    <message>
        <source>minor</source>
        <translation>Moll</translation>
    </message>
    <message>
        <source>mins</source>
        <translation>Min.</translation>
    </message>
    <message>
        <source>nonuplets</source>
        <translation>Nonolen</translation>
    </message>
    <message>
        <source>note</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>notes</source>
        <translation>Noten</translation>
    </message>
    <message>
        <source>octuplets</source>
        <translation>Oktolen</translation>
    </message>
    <message>
        <source>page %d</source>
        <translation>Seite %d</translation>
    </message>
    <message>
        <source>part %d, page %d</source>
        <translation>Stimme %d, Seite %d</translation>
    </message>
    <message>
        <source>pixels</source>
        <translation>Pixel</translation>
    </message>
    <message>
        <source>quadruplets</source>
        <translation>Quartolen</translation>
    </message>
    <message>
        <source>quarter</source>
        <translation>Viertel</translation>
    </message>
    <message>
        <source>quintuplets</source>
        <translation>Quintolen</translation>
    </message>
    <message>
        <source>rest</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>rests</source>
        <translation>Pausen</translation>
    </message>
    <message>
        <source>seconds</source>
        <translation>Sekunden</translation>
    </message>
    <message>
        <source>septuplets</source>
        <translation>Septolen</translation>
    </message>
    <message>
        <source>sextuplets</source>
        <translation>Sextolen</translation>
    </message>
    <message>
        <source>sixteenth</source>
        <translation>Sechzehntel</translation>
    </message>
    <message>
        <source>triplets</source>
        <translation>Triolen</translation>
    </message>
    <message>
        <source>untitled</source>
        <translation>unbenannt</translation>
    </message>
    <message>
        <source>whole</source>
        <translation>Ganze</translation>
    </message>
    <message>
        <source>with articulations (for playback)</source>
        <translation>mit Artikulationen (für die Wiedergabe)</translation>
    </message>
    <message>
        <source>without articulations (for notation programs)</source>
        <translation>ohne Artikulationen (für Notationsprogramme)</translation>
    </message>
    <message>
        <source>~ All Notes Off</source>
        <translation>~ Alle Noten aus</translation>
    </message>
    <message>
        <source>~ All Sound Off</source>
        <translation>~ Alle Klänge aus</translation>
    </message>
    <message>
        <source>~ Local Control</source>
        <translation>~ Lokale Steuerung</translation>
    </message>
    <message>
        <source>~ Mono Mode On</source>
        <translation>~ Mono-Modus ein</translation>
    </message>
    <message>
        <source>~ Omni Mode Off</source>
        <translation>~ Omni-Modus aus</translation>
    </message>
    <message>
        <source>~ Omni Mode On</source>
        <translation>~ Omni-Modus ein</translation>
    </message>
    <message>
        <source>~ Poly Mode On</source>
        <translation>~ Poly-Modus ein</translation>
    </message>
    <message>
        <source>~ Reset All Contr.</source>
        <translation>~ Alle Contr. zurücks.</translation>
    </message>
    <message>
        <source>Page Alignment</source>
        <translation>Ausrichtung auf der Seite</translation>
    </message>
    <message>
        <source>Do you want to remove the %s template?</source>
        <translation>Möchten Sie die Vorlage %s entfernen?</translation>
    </message>
</context>
<context>
    <name>CBlueTabBar</name>
    <message>
        <source>Form</source>
        <translation>Formular</translation>
    </message>
    <message>
        <source>Image Editor</source>
        <translation>Bildeditor</translation>
    </message>
    <message>
        <source>Input/Output</source>
        <translation>Ein-/Ausgabe</translation>
    </message>
    <message>
        <source>Note Editor</source>
        <translation>Noteneditor</translation>
    </message>
    <message>
        <source>Playback</source>
        <translation>Wiedergabe</translation>
    </message>
    <message>
        <source>Print Preview</source>
        <translation>Druckvorschau</translation>
    </message>
    <message>
        <source>Symbol Locator</source>
        <translation>Symbolerkennung</translation>
    </message>
    <message>
        <source>Tools</source>
        <translation>Werkzeuge</translation>
    </message>
</context>
<context>
    <name>CLanguageSettingsDlg</name>
    <message>
        <source>Language Settings</source>
        <translation>Spracheinstellungen</translation>
    </message>
    <message>
        <source>Choose language</source>
        <translation>Sprache wählen</translation>
    </message>
</context>
<context>
    <name>CDialogPropertiesManager</name>
    <message>
        <source>The language change will take effect after restart.</source>
        <translation>Die Sprachänderung wird nach einem Neustart wirksam.</translation>
    </message>
</context>
<context>
    <name>CTaskDlg</name>
    <message>
        <source>Brevisto Task Window</source>
        <translation>Brevisto-Aufgabenfenster</translation>
    </message>
    <message>
        <source>Task Window</source>
        <translation>Aufgabenfenster</translation>
    </message>
    <message>
        <source>Open recent</source>
        <translation>Zuletzt geöffnet</translation>
    </message>
    <message>
        <source>Scan Music</source>
        <translation>Noten scannen</translation>
    </message>
    <message>
        <source>Browse Files</source>
        <translation>Dateien durchsuchen</translation>
    </message>
    <message>
        <source>Recognition</source>
        <translation>Erkennung</translation>
    </message>
    <message>
        <source>Image Editor</source>
        <translation>Bildeditor</translation>
    </message>
    <message>
        <source>New Score</source>
        <translation>Neue Partitur</translation>
    </message>
    <message>
        <source>Import MIDI File</source>
        <translation>MIDI-Datei importieren</translation>
    </message>
    <message>
        <source>Open at any time with </source>
        <translation>Jederzeit öffnen mit </translation>
    </message>
</context>
<context>
    <name>CWelcomeDlg</name>
    <message>
        <source>Welcome</source>
        <translation>Willkommen</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=&quot; font-weight:700;&quot;&gt;Welcome to Brevisto&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=&quot; font-weight:700;&quot;&gt;Willkommen bei Brevisto&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>For Brevisto’s Online Help system, choose an option:</source>
        <translation>Für die Online-Hilfe von Brevisto wählen Sie eine Option:</translation>
    </message>
    <message>
        <source>Getting started</source>
        <translation>Erste Schritte</translation>
    </message>
    <message>
        <source>Table of Contents</source>
        <translation>Inhaltsverzeichnis</translation>
    </message>
    <message>
        <source>Keyboard Shortcuts</source>
        <translation>Tastaturbefehle</translation>
    </message>
    <message>
        <source>TIP: Go to HELP menu for these and other options.</source>
        <translation>TIPP: Diese und weitere Optionen finden Sie im Menü HILFE.</translation>
    </message>
    <message>
        <source>Don’t show this window again</source>
        <translation>Dieses Fenster nicht mehr anzeigen</translation>
    </message>
</context>
<context>
    <name>CAboutDlg</name>
    <message>
        <source>All rights reserved.</source>
        <translation>Alle Rechte vorbehalten.</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>About </source>
        <translation>Über </translation>
    </message>
</context>
<context>
    <name>CSummaryAfterRecogDlg</name>
    <message>
        <source>System Report</source>
        <translation>Systembericht</translation>
    </message>
    <message>
        <source>Do not show System Reports anymore</source>
        <translation>Systemberichte nicht mehr anzeigen</translation>
    </message>
</context>
<context>
    <name>CBrevisto4Doc</name>
    <message>
        <source>Pre-processing image</source>
        <translation>Bildvorverarbeitung</translation>
    </message>
    <message>
        <source>Recognition is not available in this build.</source>
        <translation>Die Erkennung ist in dieser Version nicht verfügbar.</translation>
    </message>
</context>
<context>
    <name>CUnifyScoreDlg</name>
    <message>
        <source>Unify Score</source>
        <translation>Partitur vereinheitlichen</translation>
    </message>
    <message>
        <source>Unify Key Signatures</source>
        <translation>Tonartvorzeichnungen vereinheitlichen</translation>
    </message>
    <message>
        <source>Based on Topmost Staffline</source>
        <translation>Ausgehend von der obersten Notenzeile</translation>
    </message>
    <message>
        <source>Based on First Measure</source>
        <translation>Ausgehend vom ersten Takt</translation>
    </message>
    <message>
        <source>Unify Time Signatures</source>
        <translation>Taktangaben vereinheitlichen</translation>
    </message>
    <message>
        <source>Unify Clef Signs</source>
        <translation>Schlüssel vereinheitlichen</translation>
    </message>
    <message>
        <source>Parse for changes</source>
        <translation>Nach Wechseln suchen</translation>
    </message>
    <message>
        <source>Unify System, Staff and Line Spacing</source>
        <translation>System-, Notenzeilen- und Linienabstände vereinheitlichen</translation>
    </message>
    <message>
        <source>Based on active System</source>
        <translation>Ausgehend vom aktiven System</translation>
    </message>
    <message>
        <source>Based on 1st System</source>
        <translation>Ausgehend vom 1. System</translation>
    </message>
    <message>
        <source>Do not launch Unify Score after Recognition</source>
        <translation>Partitur nach der Erkennung nicht vereinheitlichen</translation>
    </message>
    <message>
        <source>Note: Uncheck Unify Key Signatures if this is an orchestral score with transposed instruments</source>
        <translation>Hinweis: Deaktivieren Sie „Tonartvorzeichnungen vereinheitlichen“ bei einer Orchesterpartitur mit transponierenden Instrumenten</translation>
    </message>
</context>
<context>
    <name>CDialogPaste</name>
    <message>
        <source>Paste options dialog</source>
        <translation>Einfügeoptionen</translation>
    </message>
    <message>
        <source>Replace existing bars</source>
        <translation>Vorhandene Takte ersetzen</translation>
    </message>
    <message>
        <source>Insert new bars</source>
        <translation>Neue Takte einfügen</translation>
    </message>
    <message>
        <source>Merge with existing bars</source>
        <translation>Mit vorhandenen Takten zusammenführen</translation>
    </message>
    <message>
        <source>Paste before the barline</source>
        <translation>Vor dem Taktstrich einfügen</translation>
    </message>
    <message>
        <source>Paste after barline</source>
        <translation>Nach dem Taktstrich einfügen</translation>
    </message>
    <message>
        <source>Show this dialog before each paste</source>
        <translation>Diesen Dialog vor jedem Einfügen anzeigen</translation>
    </message>
</context>
<context>
    <name>CAssociateDlg</name>
    <message>
        <source>Associate Image Files</source>
        <translation>Bilddateien zuordnen</translation>
    </message>
    <message>
        <source>Select ENF page to associate:</source>
        <translation>ENF-Seite zum Zuordnen wählen:</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Vorschau</translation>
    </message>
    <message>
        <source>ENF</source>
        <translation>ENF</translation>
    </message>
    <message>
        <source>Associated Image</source>
        <translation>Zugeordnetes Bild</translation>
    </message>
    <message>
        <source>Select image page to associate:</source>
        <translation>Bildseite zum Zuordnen wählen:</translation>
    </message>
    <message>
        <source>Associate</source>
        <translation>Zuordnen</translation>
    </message>
    <message>
        <source>Load Image -&gt;</source>
        <translation>Bild laden -&gt;</translation>
    </message>
    <message>
        <source>Disassociate image to ENF</source>
        <translation>Bildzuordnung zur ENF-Seite aufheben</translation>
    </message>
</context>
<context>
    <name>CZoomWnd</name>
    <message>
        <source>Scan View Window</source>
        <translation>Scan-Ansichtsfenster</translation>
    </message>
</context>
<context>
    <name>CImageAssociateNotFoundDlg</name>
    <message>
        <source>Associated Image File</source>
        <translation>Zugeordnete Bilddatei</translation>
    </message>
    <message>
        <source>The TIF image associated with this file was not found in its original location.</source>
        <translation>Das dieser Datei zugeordnete TIF-Bild wurde an seinem ursprünglichen Ort nicht gefunden.</translation>
    </message>
    <message>
        <source>Search my computer for missing .TIF file</source>
        <translation>Computer nach der fehlenden .TIF-Datei durchsuchen</translation>
    </message>
    <message>
        <source>Open &quot;View &gt; Associate Image Files&quot;</source>
        <translation>„Ansicht &gt; Bilddateien zuordnen“ öffnen</translation>
    </message>
    <message>
        <source>Ignore the .TIF image. Open just the ENF file</source>
        <translation>Das .TIF-Bild ignorieren. Nur die ENF-Datei öffnen</translation>
    </message>
</context>
<context>
    <name>CPDFtoTIFFDlg</name>
    <message>
        <source>PDF to Tiff conversion</source>
        <translation>PDF-zu-TIFF-Umwandlung</translation>
    </message>
    <message>
        <source>Brevisto is converting the PDF file to TIF:</source>
        <translation>Brevisto wandelt die PDF-Datei in TIF um:</translation>
    </message>
    <message>
        <source>Converted file will be saved as </source>
        <translation>Die umgewandelte Datei wird gespeichert als </translation>
    </message>
    <message>
        <source>Please wait...</source>
        <translation>Bitte warten...</translation>
    </message>
</context>
<context>
    <name>CPdfToTiffFileExistDlg</name>
    <message>
        <source>PDF to Tiff conversion</source>
        <translation>PDF-zu-TIFF-Umwandlung</translation>
    </message>
    <message>
        <source>File already exists:</source>
        <translation>Die Datei existiert bereits:</translation>
    </message>
    <message>
        <source>It seems to be previously converted version of this pdf.</source>
        <translation>Sie scheint eine früher umgewandelte Fassung dieser PDF-Datei zu sein.</translation>
    </message>
    <message>
        <source>Delete this file and convert PDF again.</source>
        <translation>Diese Datei löschen und die PDF-Datei erneut umwandeln.</translation>
    </message>
    <message>
        <source>Don&apos;t convert PDF, just use this file.</source>
        <translation>PDF-Datei nicht umwandeln, nur diese Datei verwenden.</translation>
    </message>
</context>
<context>
    <name>CScanDlg</name>
    <message>
        <source>Scan</source>
        <translation>Scannen</translation>
    </message>
    <message>
        <source>Resolution</source>
        <translation>Auflösung</translation>
    </message>
    <message>
        <source>Brightness</source>
        <translation>Helligkeit</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>Automatisch</translation>
    </message>
    <message>
        <source>Cropping</source>
        <translation>Zuschneiden</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Vorschau</translation>
    </message>
    <message>
        <source>Device</source>
        <translation>Gerät</translation>
    </message>
    <message>
        <source>Select Scanner</source>
        <translation>Scanner auswählen</translation>
    </message>
    <message>
        <source>Reset to Default</source>
        <translation>Standard wiederherstellen</translation>
    </message>
    <message>
        <source>Image processing</source>
        <translation>Bildbearbeitung</translation>
    </message>
    <message>
        <source>Deskew</source>
        <translation>Begradigen</translation>
    </message>
    <message>
        <source>Invert</source>
        <translation>Invertieren</translation>
    </message>
    <message>
        <source>Final Scan</source>
        <translation>Endgültiger Scan</translation>
    </message>
    <message>
        <source>Selecting device...</source>
        <translation>Gerät wird ausgewählt...</translation>
    </message>
    <message>
        <source>Place next page into scanner.
Number of pages scanned: %1</source>
        <translation>Legen Sie die nächste Seite in den Scanner.
Anzahl gescannter Seiten: %1</translation>
    </message>
    <message>
        <source>Next Page</source>
        <translation>Nächste Seite</translation>
    </message>
    <message>
        <source>Finish</source>
        <translation>Fertig</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>CPostScanDlg</name>
    <message>
        <source>Save As and Begin Recognition</source>
        <translation>Speichern unter und Erkennung beginnen</translation>
    </message>
    <message>
        <source>Open Pages in Image Editor</source>
        <translation>Seiten im Bildeditor öffnen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>CScanSelectSourceDlg</name>
    <message>
        <source>Select Source</source>
        <translation>Quelle auswählen</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Aktualisieren</translation>
    </message>
</context>
<context>
    <name>bv::CScannerSignals</name>
    <message>
        <source>Device is ready</source>
        <translation>Gerät ist bereit</translation>
    </message>
    <message>
        <source>Failed to connect to device</source>
        <translation>Verbindung mit dem Gerät fehlgeschlagen</translation>
    </message>
    <message>
        <source>Device not found</source>
        <translation>Gerät nicht gefunden</translation>
    </message>
    <message>
        <source>Scanning...</source>
        <translation>Scannen...</translation>
    </message>
    <message>
        <source>Scanning completed</source>
        <translation>Scannen abgeschlossen</translation>
    </message>
    <message>
        <source>Scanning cancelled</source>
        <translation>Scannen abgebrochen</translation>
    </message>
    <message>
        <source>Scanning failed</source>
        <translation>Scannen fehlgeschlagen</translation>
    </message>
</context>
<context>
    <name>CThresholdDlg</name>
    <message>
        <source>Thresholding</source>
        <translation>Schwellenwert</translation>
    </message>
    <message>
        <source>This image was scanned and saved as a gray image and need to be converted to black and white.</source>
        <translation>Dieses Bild wurde als Graustufenbild gescannt und gespeichert und muss in Schwarzweiß umgewandelt werden.</translation>
    </message>
    <message>
        <source>Please select threshold level:</source>
        <translation>Bitte wählen Sie den Schwellenwert:</translation>
    </message>
    <message>
        <source>Lightest</source>
        <translation>Hellste</translation>
    </message>
    <message>
        <source>Darkest</source>
        <translation>Dunkelste</translation>
    </message>
    <message>
        <source>Apply to all pages</source>
        <translation>Auf alle Seiten anwenden</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Vorschau</translation>
    </message>
    <message>
        <source>0%</source>
        <translation>0 %</translation>
    </message>
</context>
<context>
    <name>CPaletteSelectorDlg</name>
    <message>
        <source>Symbol Selection</source>
        <translation>Symbolauswahl</translation>
    </message>
    <message>
        <source>Accidentals</source>
        <translation>Vorzeichen</translation>
    </message>
    <message>
        <source>Articulations</source>
        <translation>Artikulation</translation>
    </message>
    <message>
        <source>Barlines &amp; Repeats</source>
        <translation>Taktstriche &amp; Wiederholungen</translation>
    </message>
    <message>
        <source>Clefs</source>
        <translation>Notenschlüssel</translation>
    </message>
    <message>
        <source>Dynamics</source>
        <translation>Dynamik</translation>
    </message>
    <message>
        <source>Expressions</source>
        <translation>Ausdruck</translation>
    </message>
    <message>
        <source>Key Signatures</source>
        <translation>Tonarten</translation>
    </message>
    <message>
        <source>Notes</source>
        <translation>Noten</translation>
    </message>
    <message>
        <source>Ottavas</source>
        <translation>Oktavierungen</translation>
    </message>
    <message>
        <source>Rests</source>
        <translation>Pausen</translation>
    </message>
    <message>
        <source>Tempo</source>
        <translation>Tempo</translation>
    </message>
    <message>
        <source>Text &amp; Tools</source>
        <translation>Text &amp; Werkzeuge</translation>
    </message>
    <message>
        <source>Time Signatures</source>
        <translation>Taktarten</translation>
    </message>
    <message>
        <source>Tuplets</source>
        <translation>N-tolen</translation>
    </message>
</context>
<context>
    <name>BVQtPaletteSelectorPage</name>
    <message>
        <source>Form</source>
        <translation>Formular</translation>
    </message>
</context>
<context>
    <name>CPalCustomRestDlg</name>
    <message>
        <source>Multiple-measure Rest</source>
        <translation>Mehrtaktpause</translation>
    </message>
    <message>
        <source>Measure Count:</source>
        <translation>Anzahl Takte:</translation>
    </message>
</context>
<context>
    <name>CPalCustomTimeSignatureDlg</name>
    <message>
        <source>Time Signature</source>
        <translation>Taktart</translation>
    </message>
    <message>
        <source>Numerator:</source>
        <translation>Zähler:</translation>
    </message>
    <message>
        <source>Denominator:</source>
        <translation>Nenner:</translation>
    </message>
</context>
<context>
    <name>CPalCustomRhytmicGroupDlg</name>
    <message>
        <source>Rhythmic Groups</source>
        <translation>Rhythmische Gruppen</translation>
    </message>
    <message>
        <source>Divisions</source>
        <translation>Unterteilungen</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Wert</translation>
    </message>
</context>
<context>
    <name>CToolSearchModel</name>
    <message>
        <source>palette accidental sharp</source>
        <translation>Palette Vorzeichen Kreuz</translation>
    </message>
    <message>
        <source>palette accidental sharp double</source>
        <translation>Palette Vorzeichen Doppelkreuz</translation>
    </message>
    <message>
        <source>palette accidental flat</source>
        <translation>Palette Vorzeichen Be</translation>
    </message>
    <message>
        <source>palette accidental flat double</source>
        <translation>Palette Vorzeichen Doppel-Be</translation>
    </message>
    <message>
        <source>palette accidental natural</source>
        <translation>Palette Vorzeichen Auflösungszeichen</translation>
    </message>
    <message>
        <source>palette accidental parethesis modifier</source>
        <translation>Palette Vorzeichen Klammer</translation>
    </message>
    <message>
        <source>palette articulation legato</source>
        <translation>Palette Artikulation Legato</translation>
    </message>
    <message>
        <source>palette ex gruppetto</source>
        <translation>Palette Doppelschlag Gruppetto</translation>
    </message>
    <message>
        <source>palette articulation fermata</source>
        <translation>Palette Artikulation Fermate</translation>
    </message>
    <message>
        <source>palette articulation staccato</source>
        <translation>Palette Artikulation Staccato</translation>
    </message>
    <message>
        <source>palette articulation portato</source>
        <translation>Palette Artikulation Portato</translation>
    </message>
    <message>
        <source>palette articulation accent</source>
        <translation>Palette Artikulation Akzent</translation>
    </message>
    <message>
        <source>articulation accent invert</source>
        <translation>Artikulation Akzent umgekehrt</translation>
    </message>
    <message>
        <source>palette articulation trill</source>
        <translation>Palette Artikulation Triller</translation>
    </message>
    <message>
        <source>palette articulation mordent</source>
        <translation>Palette Artikulation Mordent</translation>
    </message>
    <message>
        <source>palette articulation mordent invert</source>
        <translation>Palette Artikulation Pralltriller</translation>
    </message>
    <message>
        <source>palette articulation tremolo1</source>
        <translation>Palette Artikulation Tremolo1</translation>
    </message>
    <message>
        <source>palette articulation tremolo2</source>
        <translation>Palette Artikulation Tremolo2</translation>
    </message>
    <message>
        <source>palette articulation tremolo3</source>
        <translation>Palette Artikulation Tremolo3</translation>
    </message>
    <message>
        <source>palette articulation tremolo4</source>
        <translation>Palette Artikulation Tremolo4</translation>
    </message>
    <message>
        <source>palette articulation alttremolo1</source>
        <translation>Palette Artikulation Wechseltremolo1</translation>
    </message>
    <message>
        <source>palette articulation alttremolo2</source>
        <translation>Palette Artikulation Wechseltremolo2</translation>
    </message>
    <message>
        <source>palette articulation alttremolo3</source>
        <translation>Palette Artikulation Wechseltremolo3</translation>
    </message>
    <message>
        <source>palette articulation alttremolo4</source>
        <translation>Palette Artikulation Wechseltremolo4</translation>
    </message>
    <message>
        <source>palette articulation arpeggio</source>
        <translation>Palette Artikulation Arpeggio</translation>
    </message>
    <message>
        <source>palette articulation glissando</source>
        <translation>Palette Artikulation Glissando</translation>
    </message>
    <message>
        <source>palette barline simple</source>
        <translation>Palette Taktstrich einfach</translation>
    </message>
    <message>
        <source>palette barline double</source>
        <translation>Palette Taktstrich Doppelstrich</translation>
    </message>
    <message>
        <source>palette barline repeat left</source>
        <translation>Palette Taktstrich Wiederholung Anfang</translation>
    </message>
    <message>
        <source>palette barline repeat right</source>
        <translation>Palette Taktstrich Wiederholung Ende</translation>
    </message>
    <message>
        <source>palette barline repeat double</source>
        <translation>Palette Taktstrich Wiederholung doppelt</translation>
    </message>
    <message>
        <source>palette barline ending</source>
        <translation>Palette Taktstrich Schlussstrich</translation>
    </message>
    <message>
        <source>palette repeat alt open</source>
        <translation>Palette Wiederholungsklammer Anfang</translation>
    </message>
    <message>
        <source>palette repeat alt close</source>
        <translation>Palette Wiederholungsklammer Ende</translation>
    </message>
    <message>
        <source>palette ex rep measure</source>
        <translation>Palette Taktwiederholung</translation>
    </message>
    <message>
        <source>palette barline repeat da capo al segno</source>
        <translation>Palette Taktstrich Wiederholung Da Capo al Segno</translation>
    </message>
    <message>
        <source>palette barline repeat da capo al fine</source>
        <translation>Palette Taktstrich Wiederholung Da Capo al Fine</translation>
    </message>
    <message>
        <source>palette barline repeat ds al fine</source>
        <translation>Palette Taktstrich Wiederholung D.S. al Fine</translation>
    </message>
    <message>
        <source>palette barline repeat da capo al coda</source>
        <translation>Palette Taktstrich Wiederholung Da Capo al Coda</translation>
    </message>
    <message>
        <source>palette barline repeat dal segno al coda</source>
        <translation>Palette Taktstrich Wiederholung Dal Segno al Coda</translation>
    </message>
    <message>
        <source>palette barline repeat dc</source>
        <translation>Palette Taktstrich Wiederholung D.C.</translation>
    </message>
    <message>
        <source>palette barline repeat ds</source>
        <translation>Palette Taktstrich Wiederholung D.S.</translation>
    </message>
    <message>
        <source>palette barline repeat segno</source>
        <translation>Palette Taktstrich Wiederholung Segno</translation>
    </message>
    <message>
        <source>palette barline repeat fine</source>
        <translation>Palette Taktstrich Wiederholung Fine</translation>
    </message>
    <message>
        <source>palette ex rep coda</source>
        <translation>Palette Wiederholung Coda</translation>
    </message>
    <message>
        <source>palette rep to coda</source>
        <translation>Palette Wiederholung zur Coda</translation>
    </message>
    <message>
        <source>palette clef treble</source>
        <translation>Palette Schlüssel Violinschlüssel</translation>
    </message>
    <message>
        <source>palette clef treble ottava alta</source>
        <translation>Palette Schlüssel Violinschlüssel Ottava alta</translation>
    </message>
    <message>
        <source>palette clef treble ottava bassa</source>
        <translation>Palette Schlüssel Violinschlüssel Ottava bassa</translation>
    </message>
    <message>
        <source>palette clef bass</source>
        <translation>Palette Schlüssel Bassschlüssel</translation>
    </message>
    <message>
        <source>palette clef bass ottava alta</source>
        <translation>Palette Schlüssel Bassschlüssel Ottava alta</translation>
    </message>
    <message>
        <source>palette clef bass ottava bassa</source>
        <translation>Palette Schlüssel Bassschlüssel Ottava bassa</translation>
    </message>
    <message>
        <source>palette clef soprano</source>
        <translation>Palette Schlüssel Sopranschlüssel</translation>
    </message>
    <message>
        <source>palette clef mezzosoprano</source>
        <translation>Palette Schlüssel Mezzosopranschlüssel</translation>
    </message>
    <message>
        <source>palette clef alto</source>
        <translation>Palette Schlüssel Altschlüssel</translation>
    </message>
    <message>
        <source>palette clef tenor</source>
        <translation>Palette Schlüssel Tenorschlüssel</translation>
    </message>
    <message>
        <source>palette dynamic harpins left</source>
        <translation>Palette Dynamik Gabel links</translation>
    </message>
    <message>
        <source>palette dynamic harpins right</source>
        <translation>Palette Dynamik Gabel rechts</translation>
    </message>
    <message>
        <source>palette dynamic cresc</source>
        <translation>Palette Dynamik cresc. Crescendo</translation>
    </message>
    <message>
        <source>palette dynamic decresc</source>
        <translation>Palette Dynamik decresc. Decrescendo</translation>
    </message>
    <message>
        <source>palette dynamic ffff</source>
        <translation>Palette Dynamik ffff</translation>
    </message>
    <message>
        <source>palette dynamic fff</source>
        <translation>Palette Dynamik fff</translation>
    </message>
    <message>
        <source>palette dynamic ff</source>
        <translation>Palette Dynamik ff</translation>
    </message>
    <message>
        <source>palette dynamic f</source>
        <translation>Palette Dynamik f</translation>
    </message>
    <message>
        <source>palette dynamic mf</source>
        <translation>Palette Dynamik mf</translation>
    </message>
    <message>
        <source>palette dynamic fp</source>
        <translation>Palette Dynamik fp</translation>
    </message>
    <message>
        <source>palette dynamic mp</source>
        <translation>Palette Dynamik mp</translation>
    </message>
    <message>
        <source>palette dynamic p</source>
        <translation>Palette Dynamik p</translation>
    </message>
    <message>
        <source>palette dynamic pp</source>
        <translation>Palette Dynamik pp</translation>
    </message>
    <message>
        <source>palette dynamic ppp</source>
        <translation>Palette Dynamik ppp</translation>
    </message>
    <message>
        <source>palette dynamic pppp</source>
        <translation>Palette Dynamik pppp</translation>
    </message>
    <message>
        <source>palette ex dyn sfp</source>
        <translation>Palette Dynamik sfp</translation>
    </message>
    <message>
        <source>palette ex dyn sfz</source>
        <translation>Palette Dynamik sfz</translation>
    </message>
    <message>
        <source>palette articulation expression</source>
        <translation>Palette Artikulation Ausdruck</translation>
    </message>
    <message>
        <source>palette ex pedal multi v</source>
        <translation>Palette Pedal mehrfach</translation>
    </message>
    <message>
        <source>palette ex pedal n</source>
        <translation>Palette Pedal Haken</translation>
    </message>
    <message>
        <source>palette ex pedal ped</source>
        <translation>Palette Pedal Ped</translation>
    </message>
    <message>
        <source>palette ex pedal aster</source>
        <translation>Palette Pedal Stern</translation>
    </message>
    <message>
        <source>palette ex bowing up</source>
        <translation>Palette Strich Aufstrich</translation>
    </message>
    <message>
        <source>palette ex bowing down</source>
        <translation>Palette Strich Abstrich</translation>
    </message>
    <message>
        <source>palette signature key</source>
        <translation>Palette Tonart</translation>
    </message>
    <message>
        <source>palette signature key sharp 1</source>
        <translation>Palette Tonart Kreuz 1</translation>
    </message>
    <message>
        <source>palette signature key sharp 2</source>
        <translation>Palette Tonart Kreuz 2</translation>
    </message>
    <message>
        <source>palette signature key sharp 3</source>
        <translation>Palette Tonart Kreuz 3</translation>
    </message>
    <message>
        <source>palette signature key sharp 4</source>
        <translation>Palette Tonart Kreuz 4</translation>
    </message>
    <message>
        <source>palette signature key sharp 5</source>
        <translation>Palette Tonart Kreuz 5</translation>
    </message>
    <message>
        <source>palette signature key sharp 6</source>
        <translation>Palette Tonart Kreuz 6</translation>
    </message>
    <message>
        <source>palette signature key sharp 7</source>
        <translation>Palette Tonart Kreuz 7</translation>
    </message>
    <message>
        <source>palette signature key flat 1</source>
        <translation>Palette Tonart Be 1</translation>
    </message>
    <message>
        <source>palette signature key flat 2</source>
        <translation>Palette Tonart Be 2</translation>
    </message>
    <message>
        <source>palette signature key flat 3</source>
        <translation>Palette Tonart Be 3</translation>
    </message>
    <message>
        <source>palette signature key flat 4</source>
        <translation>Palette Tonart Be 4</translation>
    </message>
    <message>
        <source>palette signature key flat 5</source>
        <translation>Palette Tonart Be 5</translation>
    </message>
    <message>
        <source>palette signature key flat 6</source>
        <translation>Palette Tonart Be 6</translation>
    </message>
    <message>
        <source>palette signature key flat 7</source>
        <translation>Palette Tonart Be 7</translation>
    </message>
    <message>
        <source>palette note 2/1</source>
        <translation>Palette Note 2/1 Doppelganze</translation>
    </message>
    <message>
        <source>palette note 1/1</source>
        <translation>Palette Note 1/1 Ganze</translation>
    </message>
    <message>
        <source>palette note 1/2</source>
        <translation>Palette Note 1/2 Halbe</translation>
    </message>
    <message>
        <source>palette note 1/4</source>
        <translation>Palette Note 1/4 Viertel</translation>
    </message>
    <message>
        <source>palette note 1/8</source>
        <translation>Palette Note 1/8 Achtel</translation>
    </message>
    <message>
        <source>palette note 1/16</source>
        <translation>Palette Note 1/16 Sechzehntel</translation>
    </message>
    <message>
        <source>palette note 1/32</source>
        <translation>Palette Note 1/32 Zweiunddreißigstel</translation>
    </message>
    <message>
        <source>palette note 1/64</source>
        <translation>Palette Note 1/64 Vierundsechzigstel</translation>
    </message>
    <message>
        <source>palette note 1/128</source>
        <translation>Palette Note 1/128 Hundertachtundzwanzigstel</translation>
    </message>
    <message>
        <source>palette note cluster</source>
        <translation>Palette Note Cluster</translation>
    </message>
    <message>
        <source>palette note tie</source>
        <translation>Palette Note Haltebogen</translation>
    </message>
    <message>
        <source>palette note tie multi</source>
        <translation>Palette Note Mehrfach-Haltebogen</translation>
    </message>
    <message>
        <source>palette note dot</source>
        <translation>Palette Note Punkt</translation>
    </message>
    <message>
        <source>palette note dot double</source>
        <translation>Palette Note Doppelpunkt</translation>
    </message>
    <message>
        <source>palette note grace acciaccatura</source>
        <translation>Palette Note Vorschlag Acciaccatura</translation>
    </message>
    <message>
        <source>palette note grace appoggiatura</source>
        <translation>Palette Note Vorschlag Appoggiatura</translation>
    </message>
    <message>
        <source>palette note accidental sharp</source>
        <translation>Palette Note Vorzeichen Kreuz</translation>
    </message>
    <message>
        <source>palette note accidental flat</source>
        <translation>Palette Note Vorzeichen Be</translation>
    </message>
    <message>
        <source>palette note accidental natural</source>
        <translation>Palette Note Vorzeichen Auflösungszeichen</translation>
    </message>
    <message>
        <source>palette note beam right</source>
        <translation>Palette Note Balken rechts</translation>
    </message>
    <message>
        <source>palette note beam left</source>
        <translation>Palette Note Balken links</translation>
    </message>
    <message>
        <source>palette note beam middle</source>
        <translation>Palette Note Balken Mitte</translation>
    </message>
    <message>
        <source>palette ex ottava alto</source>
        <translation>Palette Ottava alta</translation>
    </message>
    <message>
        <source>palette ex ottava basso</source>
        <translation>Palette Ottava bassa</translation>
    </message>
    <message>
        <source>palette rest 2/1</source>
        <translation>Palette Pause 2/1 Doppelganze</translation>
    </message>
    <message>
        <source>palette rest 1/1</source>
        <translation>Palette Pause 1/1 Ganze</translation>
    </message>
    <message>
        <source>palette rest 1/2</source>
        <translation>Palette Pause 1/2 Halbe</translation>
    </message>
    <message>
        <source>palette rest 1/4</source>
        <translation>Palette Pause 1/4 Viertel</translation>
    </message>
    <message>
        <source>palette rest 1/8</source>
        <translation>Palette Pause 1/8 Achtel</translation>
    </message>
    <message>
        <source>palette rest 1/16</source>
        <translation>Palette Pause 1/16 Sechzehntel</translation>
    </message>
    <message>
        <source>palette rest 1/32</source>
        <translation>Palette Pause 1/32 Zweiunddreißigstel</translation>
    </message>
    <message>
        <source>palette rest 1/64</source>
        <translation>Palette Pause 1/64 Vierundsechzigstel</translation>
    </message>
    <message>
        <source>palette rest 1/128</source>
        <translation>Palette Pause 1/128 Hundertachtundzwanzigstel</translation>
    </message>
    <message>
        <source>palette rest r/n</source>
        <translation>Palette Pause Mehrtaktpause</translation>
    </message>
    <message>
        <source>ex tempo mark</source>
        <translation>Tempobezeichnung</translation>
    </message>
    <message>
        <source>palette tempo lento</source>
        <translation>Palette Tempo Lento</translation>
    </message>
    <message>
        <source>palette tempo largo</source>
        <translation>Palette Tempo Largo</translation>
    </message>
    <message>
        <source>palette tempo adagio</source>
        <translation>Palette Tempo Adagio</translation>
    </message>
    <message>
        <source>palette tempo andante</source>
        <translation>Palette Tempo Andante</translation>
    </message>
    <message>
        <source>palette tempo allegro</source>
        <translation>Palette Tempo Allegro</translation>
    </message>
    <message>
        <source>palette tempo allegretto</source>
        <translation>Palette Tempo Allegretto</translation>
    </message>
    <message>
        <source>palette tempo presto</source>
        <translation>Palette Tempo Presto</translation>
    </message>
    <message>
        <source>palette tempo prestissimo</source>
        <translation>Palette Tempo Prestissimo</translation>
    </message>
    <message>
        <source>palette tempo atempo</source>
        <translation>Palette Tempo a tempo</translation>
    </message>
    <message>
        <source>palette ex tempo accel</source>
        <translation>Palette Tempo accel. Accelerando</translation>
    </message>
    <message>
        <source>palette ex tempo decel</source>
        <translation>Palette Tempo decel. Decelerando</translation>
    </message>
    <message>
        <source>palette ex tempo rit</source>
        <translation>Palette Tempo rit. Ritenuto</translation>
    </message>
    <message>
        <source>palette ex text</source>
        <translation>Palette Text</translation>
    </message>
    <message>
        <source>palette ex lyric</source>
        <translation>Palette Liedtext</translation>
    </message>
    <message>
        <source>ex guitar chord</source>
        <translation>Gitarrenakkord</translation>
    </message>
    <message>
        <source>palette rehearsal text</source>
        <translation>Palette Studierzeichen</translation>
    </message>
    <message>
        <source>palette ex breath</source>
        <translation>Palette Atemzeichen</translation>
    </message>
    <message>
        <source>palette time signature c</source>
        <translation>Palette Taktart C</translation>
    </message>
    <message>
        <source>palette time signature c/x</source>
        <translation>Palette Taktart alla breve</translation>
    </message>
    <message>
        <source>palette time signature 2/2</source>
        <translation>Palette Taktart 2/2</translation>
    </message>
    <message>
        <source>palette time signature 2/4</source>
        <translation>Palette Taktart 2/4</translation>
    </message>
    <message>
        <source>palette time signature 3/4</source>
        <translation>Palette Taktart 3/4</translation>
    </message>
    <message>
        <source>palette time signature 4/4</source>
        <translation>Palette Taktart 4/4</translation>
    </message>
    <message>
        <source>palette time signature 3/8</source>
        <translation>Palette Taktart 3/8</translation>
    </message>
    <message>
        <source>palette time signature 6/8</source>
        <translation>Palette Taktart 6/8</translation>
    </message>
    <message>
        <source>palette time signature custom</source>
        <translation>Palette Taktart benutzerdefiniert</translation>
    </message>
    <message>
        <source>palette rhytmic group duplet 2/3</source>
        <translation>Palette rhythmische Gruppe Duole 2/3</translation>
    </message>
    <message>
        <source>palette rhytmic group triplet 3/2</source>
        <translation>Palette rhythmische Gruppe Triole 3/2</translation>
    </message>
    <message>
        <source>palette rhytmic group quartuplet 4/3</source>
        <translation>Palette rhythmische Gruppe Quartole 4/3</translation>
    </message>
    <message>
        <source>palette rhytmic group quintuplet 5/4</source>
        <translation>Palette rhythmische Gruppe Quintole 5/4</translation>
    </message>
    <message>
        <source>palette rhytmic group sextuplet 6/4</source>
        <translation>Palette rhythmische Gruppe Sextole 6/4</translation>
    </message>
    <message>
        <source>palette rhytmic group septuplet 7/4</source>
        <translation>Palette rhythmische Gruppe Septole 7/4</translation>
    </message>
    <message>
        <source>palette rhytmic group custom n/m</source>
        <translation>Palette rhythmische Gruppe benutzerdefiniert n/m</translation>
    </message>
</context>
<context>
    <name>CToolSearchWidget</name>
    <message>
        <source>Form</source>
        <translation>Formular</translation>
    </message>
    <message>
        <source>Tool Search</source>
        <translation>Werkzeugsuche</translation>
    </message>
</context>
<context>
    <name>ScoreEditingContext</name>
    <message>
        <source>Dynamic Markings for Piano</source>
        <translation>Dynamikzeichen für Klavier</translation>
    </message>
    <message>
        <source>For scores with two parts joined by a Grand Staff (e.g. piano), any inserted dynamic marking will be applied to both parts.
If you only want one part to respond to the dynamic, go to Hidden Mode (push the eye button) and delete either of the duplicated marks.
(The button is found in the tool palette inside the TOOLS tab.) Remember to exit Hidden Mode afterwards.</source>
        <translation>Bei Partituren mit zwei durch eine Akkolade verbundenen Stimmen (z. B. Klavier) gilt jedes eingefügte Dynamikzeichen für beide Stimmen.
Soll nur eine Stimme auf das Dynamikzeichen reagieren, wechseln Sie in den Modus für ausgeblendete Symbole (Augen-Schaltfläche) und löschen Sie eines der beiden Zeichen.
(Die Schaltfläche finden Sie in der Werkzeugpalette auf der Registerkarte TOOLS.) Verlassen Sie den Modus für ausgeblendete Symbole danach wieder.</translation>
    </message>
    <message>
        <source>Don&apos;t show this message again.</source>
        <translation>Diese Meldung künftig nicht mehr anzeigen.</translation>
    </message>
</context>
<context>
    <name>CFluidSynthPlaybackSetupWidget</name>
    <message>
        <source>FluidSynth Playback Setup</source>
        <translation>FluidSynth-Wiedergabe einrichten</translation>
    </message>
    <message>
        <source>Synth settings</source>
        <translation>Synthesizer-Einstellungen</translation>
    </message>
    <message>
        <source>Volume</source>
        <translation>Lautstärke</translation>
    </message>
    <message>
        <source>Midi bank select</source>
        <translation>MIDI-Bankauswahl</translation>
    </message>
    <message>
        <source>Soundfont</source>
        <translation>Soundfont</translation>
    </message>
    <message>
        <source>Open Soundfonts Library</source>
        <translation>Soundfont-Bibliothek öffnen</translation>
    </message>
    <message>
        <source>Chorus</source>
        <translation>Chorus</translation>
    </message>
    <message>
        <source>Enable</source>
        <translation>Aktivieren</translation>
    </message>
    <message>
        <source>Depth</source>
        <translation>Tiefe</translation>
    </message>
    <message>
        <source>Level</source>
        <translation>Pegel</translation>
    </message>
    <message>
        <source>Voices</source>
        <translation>Stimmen</translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>Geschwindigkeit</translation>
    </message>
</context>
<context>
    <name>CFluidSynthSoundfontsLibraryDlg</name>
    <message>
        <source>Soundfonts Library</source>
        <translation>Soundfont-Bibliothek</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Hinzufügen</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Zurücksetzen</translation>
    </message>
</context>
<context>
    <name>CNativePluginsManagerWidget</name>
    <message>
        <source>Native Plugins Manager</source>
        <translation>Plug-in-Verwaltung</translation>
    </message>
    <message>
        <source>Plug-in Library</source>
        <translation>Plug-in-Bibliothek</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Hinzufügen</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Zurücksetzen</translation>
    </message>
</context>
<context>
    <name>CBrevisto4View</name>
    <message>
        <source>Exporting to MP3 failed</source>
        <translation>Der Export nach MP3 ist fehlgeschlagen</translation>
    </message>
    <message>
        <source>Exporting to MP3</source>
        <translation>Export nach MP3</translation>
    </message>
    <message>
        <source>Saving as MusicXML is not available. No file was written.</source>
        <translation>Das Speichern als MusicXML ist nicht verfügbar. Es wurde keine Datei geschrieben.</translation>
    </message>
    <message>
        <source>Show Last Used Symbols</source>
        <translation>Zuletzt verwendete Symbole anzeigen</translation>
    </message>
    <message>
        <source>When activated, this button will cycle the last selected symbols.
When it is deactivated, it will stop cycling and &quot;lock in&quot; the last used symbols.</source>
        <translation>Ist diese Schaltfläche aktiviert, werden die zuletzt gewählten Symbole fortlaufend ersetzt.
Ist sie deaktiviert, werden die zuletzt verwendeten Symbole nicht mehr ersetzt, sondern „festgehalten“.</translation>
    </message>
    <message>
        <source>Don&apos;t show this message again.</source>
        <translation>Diese Meldung künftig nicht mehr anzeigen.</translation>
    </message>
</context>
<context>
    <name>CDrumPatternBanner</name>
    <message>
        <source>Form</source>
        <translation>Formular</translation>
    </message>
    <message>
        <source>Open Map</source>
        <translation>Zuordnung öffnen</translation>
    </message>
    <message>
        <source>Save Pattern</source>
        <translation>Muster speichern</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>CDrumTrackCreateDialog</name>
    <message>
        <source>Generate Automatic Drumtrack Pattern</source>
        <translation>Automatisches Schlagzeugmuster erzeugen</translation>
    </message>
    <message>
        <source>Definition source:</source>
        <translation>Definitionsquelle:</translation>
    </message>
    <message>
        <source>Track:</source>
        <translation>Spur:</translation>
    </message>
    <message>
        <source>Begining measure:</source>
        <translation>Anfangstakt:</translation>
    </message>
    <message>
        <source>Length (in measures):</source>
        <translation>Länge (in Takten):</translation>
    </message>
    <message>
        <source>Style:</source>
        <translation>Stil:</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>Generate &gt;&gt;&gt;</source>
        <translation>Erzeugen &gt;&gt;&gt;</translation>
    </message>
</context>
<context>
    <name>CGotoDlg</name>
    <message>
        <source>Go To ...</source>
        <translation>Gehe zu ...</translation>
    </message>
    <message>
        <source>Location</source>
        <translation>Ort</translation>
    </message>
    <message>
        <source>Score Part</source>
        <translation>Partiturteil</translation>
    </message>
    <message>
        <source>Page</source>
        <translation>Seite</translation>
    </message>
    <message>
        <source>Measure</source>
        <translation>Takt</translation>
    </message>
    <message>
        <source>number:</source>
        <translation>Nummer:</translation>
    </message>
    <message>
        <source>Open target in new view</source>
        <translation>Ziel in neuer Ansicht öffnen</translation>
    </message>
</context>
<context>
    <name>CDynaChunkPropDlg</name>
    <message>
        <source>None</source>
        <translation>Keine</translation>
    </message>
    <message>
        <source>Back to default</source>
        <translation>Zurück zum Standard</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Anfang</translation>
    </message>
    <message>
        <source>Ending</source>
        <translation>Ende</translation>
    </message>
    <message>
        <source>Uncommon name:</source>
        <translation>Eigener Name:</translation>
    </message>
    <message>
        <source>(leave empty for default)</source>
        <translation>(leer lassen für den Standard)</translation>
    </message>
    <message>
        <source>Apply these settings for all future files?</source>
        <translation>Diese Einstellungen für alle künftigen Dateien übernehmen?</translation>
    </message>
    <message>
        <source>Reset Defaults</source>
        <translation>Standardwerte zurücksetzen</translation>
    </message>
</context>
<context>
    <name>CBarlinePropertiesDlg</name>
    <message>
        <source>Measure Properties</source>
        <translation>Takteigenschaften</translation>
    </message>
    <message>
        <source>Properties:</source>
        <translation>Eigenschaften:</translation>
    </message>
    <message>
        <source>Make invisible</source>
        <translation>Unsichtbar machen</translation>
    </message>
    <message>
        <source>Page layout:</source>
        <translation>Seitenlayout:</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>Break page at this barline</source>
        <translation>Seitenumbruch an diesem Taktstrich</translation>
    </message>
    <message>
        <source>Never break system at this barline</source>
        <translation>System an diesem Taktstrich nie umbrechen</translation>
    </message>
    <message>
        <source>Repeat Section:</source>
        <translation>Wiederholungsabschnitt:</translation>
    </message>
    <message>
        <source>2 (Default)</source>
        <translation>2 (Standard)</translation>
    </message>
    <message>
        <source>Playback:</source>
        <translation>Wiedergabe:</translation>
    </message>
    <message>
        <source>Current Time Signature</source>
        <translation>Aktuelle Taktart</translation>
    </message>
    <message>
        <source>As written</source>
        <translation>Wie notiert</translation>
    </message>
    <message>
        <source>(number of beats in measure)</source>
        <translation>(Anzahl der Schläge im Takt)</translation>
    </message>
    <message>
        <source>Actions:</source>
        <translation>Aktionen:</translation>
    </message>
    <message>
        <source>Split Systems</source>
        <translation>Systeme teilen</translation>
    </message>
</context>
<context>
    <name>CArpeggioPropDlg</name>
    <message>
        <source>Arpeggio properties</source>
        <translation>Arpeggio-Eigenschaften</translation>
    </message>
    <message>
        <source>Don&apos;t play
arpeggio</source>
        <translation>Arpeggio nicht
spielen</translation>
    </message>
    <message>
        <source>Half duration
arpeggio</source>
        <translation>Arpeggio über die
halbe Dauer</translation>
    </message>
    <message>
        <source>Full duration
arpeggio</source>
        <translation>Arpeggio über die
ganze Dauer</translation>
    </message>
    <message>
        <source>Apply these settings to all arpeggios</source>
        <translation>Diese Einstellungen auf alle Arpeggios anwenden</translation>
    </message>
    <message>
        <source>Back to default</source>
        <translation>Zurück zum Standard</translation>
    </message>
    <message>
        <source>Apply these settings for all future files?</source>
        <translation>Diese Einstellungen für alle künftigen Dateien übernehmen?</translation>
    </message>
    <message>
        <source>Reset Defaults</source>
        <translation>Standardwerte zurücksetzen</translation>
    </message>
</context>
<context>
    <name>CKeySignaturePropertiesDlg</name>
    <message>
        <source>Key Signature properties</source>
        <translation>Eigenschaften der Tonart</translation>
    </message>
    <message>
        <source>Signature type:</source>
        <translation>Vorzeichnung:</translation>
    </message>
    <message>
        <source>Don&apos;t show key change at the end of staff.</source>
        <translation>Tonartwechsel am Ende der Notenzeile nicht anzeigen.</translation>
    </message>
</context>
<context>
    <name>CTimeSignaturePropertiesDlg</name>
    <message>
        <source>Time Signature properties</source>
        <translation>Eigenschaften der Taktart</translation>
    </message>
    <message>
        <source>Signature type:</source>
        <translation>Taktart:</translation>
    </message>
    <message>
        <source>Don&apos;t show signature change at the end of system.</source>
        <translation>Taktartwechsel am Ende des Systems nicht anzeigen.</translation>
    </message>
</context>
<context>
    <name>CExpressionDlg</name>
    <message>
        <source>Expression</source>
        <translation>Vortragsbezeichnung</translation>
    </message>
    <message>
        <source>Italian</source>
        <translation>Italienisch</translation>
    </message>
    <message>
        <source>German</source>
        <translation>Deutsch</translation>
    </message>
    <message>
        <source>French</source>
        <translation>Französisch</translation>
    </message>
    <message>
        <source>English</source>
        <translation>Englisch</translation>
    </message>
    <message>
        <source>Definition</source>
        <translation>Bedeutung</translation>
    </message>
</context>
<context>
    <name>CAltEndRepDlg</name>
    <message>
        <source>Repeats</source>
        <translation>Wiederholungen</translation>
    </message>
    <message>
        <source>Select Ending Sequence.</source>
        <translation>Durchgänge des Schlusses wählen.</translation>
    </message>
</context>
<context>
    <name>CAddEmptyPagesDlg</name>
    <message>
        <source>Add empty pages</source>
        <translation>Leere Seiten hinzufügen</translation>
    </message>
    <message>
        <source>Number of systems</source>
        <translation>Anzahl der Systeme</translation>
    </message>
    <message>
        <source>Number of measures per system</source>
        <translation>Anzahl der Takte je System</translation>
    </message>
</context>
<context>
    <name>CPartNameDlg</name>
    <message>
        <source>Part Name</source>
        <translation>Stimmenname</translation>
    </message>
    <message>
        <source>Part Name:</source>
        <translation>Stimmenname:</translation>
    </message>
</context>
<context>
    <name>CTrillPropDlg</name>
    <message>
        <source>Trill Properties</source>
        <translation>Triller-Eigenschaften</translation>
    </message>
    <message>
        <source>Permutation Level</source>
        <translation>Wechselstufe</translation>
    </message>
    <message>
        <source>4th</source>
        <translation>4tel</translation>
    </message>
    <message>
        <source>8th</source>
        <translation>8tel</translation>
    </message>
    <message>
        <source>16th</source>
        <translation>16tel</translation>
    </message>
    <message>
        <source>32nd</source>
        <translation>32stel</translation>
    </message>
    <message>
        <source>64th</source>
        <translation>64stel</translation>
    </message>
    <message>
        <source>128th</source>
        <translation>128stel</translation>
    </message>
    <message>
        <source>Examples:</source>
        <translation>Beispiele:</translation>
    </message>
    <message>
        <source>Whole note</source>
        <translation>Ganze Note</translation>
    </message>
    <message>
        <source>Half note</source>
        <translation>Halbe Note</translation>
    </message>
    <message>
        <source>Quarter note</source>
        <translation>Viertelnote</translation>
    </message>
    <message>
        <source>will create</source>
        <translation>erzeugt</translation>
    </message>
    <message>
        <source>subnotes.</source>
        <translation>Unternoten.</translation>
    </message>
    <message>
        <source>Eighth note</source>
        <translation>Achtelnote</translation>
    </message>
    <message>
        <source>Apply these settings for all future files?</source>
        <translation>Diese Einstellungen für alle künftigen Dateien übernehmen?</translation>
    </message>
    <message>
        <source>Reset Defaults</source>
        <translation>Standardwerte zurücksetzen</translation>
    </message>
    <message>
        <source>Apply this settings to all trills</source>
        <translation>Diese Einstellungen auf alle Triller anwenden</translation>
    </message>
    <message>
        <source>Back to default</source>
        <translation>Zurück zum Standard</translation>
    </message>
</context>
<context>
    <name>CTupletPropertiesDlg</name>
    <message>
        <source>Tuplet Properties</source>
        <translation>N-tolen-Eigenschaften</translation>
    </message>
    <message>
        <source>Division</source>
        <translation>Teilung</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Wert</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>Ausblenden</translation>
    </message>
    <message>
        <source>Apply to:</source>
        <translation>Anwenden auf:</translation>
    </message>
    <message>
        <source>Value Number</source>
        <translation>Wertzahl</translation>
    </message>
    <message>
        <source>Only this symbol</source>
        <translation>Nur dieses Symbol</translation>
    </message>
    <message>
        <source>All symbols</source>
        <translation>Alle Symbole</translation>
    </message>
    <message>
        <source>Symbol</source>
        <translation>Symbol</translation>
    </message>
    <message>
        <source>All subsequent symbols</source>
        <translation>Alle folgenden Symbole</translation>
    </message>
</context>
<context>
    <name>CSelectAutoDrumPtrn</name>
    <message>
        <source>Automatic Drum Track</source>
        <translation>Automatische Schlagzeugspur</translation>
    </message>
    <message>
        <source>Drum pattern</source>
        <translation>Schlagzeugmuster</translation>
    </message>
    <message>
        <source>Style</source>
        <translation>Stil</translation>
    </message>
    <message>
        <source>Beats</source>
        <translation>Schläge</translation>
    </message>
    <message>
        <source>Measures</source>
        <translation>Takte</translation>
    </message>
    <message>
        <source>Clone</source>
        <translation>Klonen</translation>
    </message>
    <message>
        <source>Modify</source>
        <translation>Ändern</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>New Pattern</source>
        <translation>Neues Muster</translation>
    </message>
    <message>
        <source>from measure no.</source>
        <translation>ab Takt Nr.</translation>
    </message>
    <message>
        <source>Insert</source>
        <translation>Einfügen</translation>
    </message>
    <message>
        <source>Insert Silents</source>
        <translation>Pausen einfügen</translation>
    </message>
    <message>
        <source>Delete all</source>
        <translation>Alle löschen</translation>
    </message>
    <message>
        <source>Swap with prev.</source>
        <translation>Mit vorigem tauschen</translation>
    </message>
    <message>
        <source>Swap with next</source>
        <translation>Mit nächstem tauschen</translation>
    </message>
    <message>
        <source>Begin:</source>
        <translation>Anfang:</translation>
    </message>
    <message>
        <source>End:</source>
        <translation>Ende:</translation>
    </message>
    <message>
        <source>Add automatic drum track to part</source>
        <translation>Automatische Schlagzeugspur zur Stimme hinzufügen</translation>
    </message>
</context>
<context>
    <name>CNewPatternNameDlg</name>
    <message>
        <source>New pattern name</source>
        <translation>Neuer Mustername</translation>
    </message>
    <message>
        <source>New pattern name:</source>
        <translation>Name des neuen Musters:</translation>
    </message>
</context>
<context>
    <name>CVstPlaybackSetupDialog</name>
    <message>
        <source>VST Playback Setup</source>
        <translation>VST-Wiedergabe einrichten</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Hinzufügen</translation>
    </message>
    <message>
        <source>Change</source>
        <translation>Ändern</translation>
    </message>
    <message>
        <source>Move up</source>
        <translation>Nach oben</translation>
    </message>
    <message>
        <source>Move down</source>
        <translation>Nach unten</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Default Plugins</source>
        <translation>Standard-Plug-ins</translation>
    </message>
</context>
<context>
    <name>CVstEditorWnd</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
</context>
<context>
    <name>CVstPluginsManageWidget</name>
    <message>
        <source>Your selection wasn’t added. Only valid VST instrument plug-ins are accepted.</source>
        <translation>Ihre Auswahl wurde nicht hinzugefügt. Nur gültige VST-Instrument-Plug-ins werden akzeptiert.</translation>
    </message>
</context>
<context>
    <name>BVQtFileDialog</name>
    <message>
        <source>VST plugins (*.dll *.so)</source>
        <translation>VST-Plug-ins (*.dll *.so)</translation>
    </message>
</context>
<context>
    <name>CPropertiesManagerDlg</name>
    <message>
        <source>Page text</source>
        <translation>Seitentext</translation>
    </message>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
</context>
<context>
    <name>PropertiesDisplayPage</name>
    <message>
        <source>Page units</source>
        <translation>Seiteneinheiten</translation>
    </message>
    <message>
        <source>Display units</source>
        <translation>Anzeigeeinheiten</translation>
    </message>
    <message>
        <source>Please measure the line above and provide its length in the box below.</source>
        <translation>Bitte messen Sie die Linie oben und geben Sie ihre Länge im Feld unten ein.</translation>
    </message>
    <message>
        <source>This will make the score appear on the screen with the same size as on the printed paper</source>
        <translation>Damit erscheint die Partitur auf dem Bildschirm in derselben Größe wie auf dem gedruckten Papier</translation>
    </message>
    <message>
        <source>Zoom calibration</source>
        <translation>Zoom-Kalibrierung</translation>
    </message>
</context>
<context>
    <name>PropertiesAutosavePage</name>
    <message>
        <source>Every</source>
        <translation>Alle</translation>
    </message>
    <message>
        <source>mins</source>
        <translation>Min.</translation>
    </message>
    <message>
        <source>actions</source>
        <translation>Aktionen</translation>
    </message>
    <message>
        <source>What is first</source>
        <translation>Was zuerst eintritt</translation>
    </message>
    <message>
        <source>Never</source>
        <translation>Nie</translation>
    </message>
    <message>
        <source>Save rule</source>
        <translation>Speicherregel</translation>
    </message>
</context>
<context>
    <name>PropertiesColorPage</name>
    <message>
        <source>Default color</source>
        <translation>Standardfarbe</translation>
    </message>
    <message>
        <source>Change</source>
        <translation>Ändern</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>1st voice</source>
        <translation>1. Stimme</translation>
    </message>
    <message>
        <source>2nd voice</source>
        <translation>2. Stimme</translation>
    </message>
    <message>
        <source>3rd voice</source>
        <translation>3. Stimme</translation>
    </message>
    <message>
        <source>4th voice</source>
        <translation>4. Stimme</translation>
    </message>
    <message>
        <source>Hidden symbol</source>
        <translation>Verborgenes Symbol</translation>
    </message>
    <message>
        <source>Margins</source>
        <translation>Ränder</translation>
    </message>
    <message>
        <source>Slurs (Legatos)</source>
        <translation>Bögen (Legato)</translation>
    </message>
    <message>
        <source>1st hidden voice</source>
        <translation>1. verborgene Stimme</translation>
    </message>
    <message>
        <source>2nd hidden voice</source>
        <translation>2. verborgene Stimme</translation>
    </message>
    <message>
        <source>3rd hidden voice</source>
        <translation>3. verborgene Stimme</translation>
    </message>
    <message>
        <source>4th hidden voice</source>
        <translation>4. verborgene Stimme</translation>
    </message>
    <message>
        <source>Selected</source>
        <translation>Ausgewählt</translation>
    </message>
    <message>
        <source>Selected measure</source>
        <translation>Ausgewählter Takt</translation>
    </message>
    <message>
        <source>Highlighted</source>
        <translation>Hervorgehoben</translation>
    </message>
    <message>
        <source>Highlighted Vert. Event</source>
        <translation>Hervorgehobenes vert. Ereignis</translation>
    </message>
    <message>
        <source>ENF page background</source>
        <translation>ENF-Seitenhintergrund</translation>
    </message>
    <message>
        <source>Image page background</source>
        <translation>Bildseiten-Hintergrund</translation>
    </message>
    <message>
        <source>Score colors</source>
        <translation>Partiturfarben</translation>
    </message>
    <message>
        <source>Print colors</source>
        <translation>Farben drucken</translation>
    </message>
    <message>
        <source>Printing</source>
        <translation>Drucken</translation>
    </message>
</context>
<context>
    <name>PropertiesChordSymbolsPage</name>
    <message>
        <source>Chord Symbol Appearance:</source>
        <translation>Darstellung der Akkordsymbole:</translation>
    </message>
    <message>
        <source>Long tonality chord names</source>
        <translation>Lange Tonart-Akkordnamen</translation>
    </message>
    <message>
        <source>Guitar chords scale (in %)</source>
        <translation>Größe der Gitarrenakkorde (in %)</translation>
    </message>
    <message>
        <source>General</source>
        <translation>Allgemein</translation>
    </message>
    <message>
        <source>Font name</source>
        <translation>Schriftart</translation>
    </message>
    <message>
        <source>Bold</source>
        <translation>Fett</translation>
    </message>
    <message>
        <source>Italic</source>
        <translation>Kursiv</translation>
    </message>
    <message>
        <source>Size (in %)</source>
        <translation>Größe (in %)</translation>
    </message>
    <message>
        <source>Color</source>
        <translation>Farbe</translation>
    </message>
    <message>
        <source>Chord name</source>
        <translation>Akkordname</translation>
    </message>
</context>
<context>
    <name>PropertiesDynamicsPage</name>
    <message>
        <source>Value</source>
        <translation>Wert</translation>
    </message>
    <message>
        <source>pppp</source>
        <translation>pppp</translation>
    </message>
    <message>
        <source>ppp</source>
        <translation>ppp</translation>
    </message>
    <message>
        <source>pp</source>
        <translation>pp</translation>
    </message>
    <message>
        <source>p</source>
        <translation>p</translation>
    </message>
    <message>
        <source>mp</source>
        <translation>mp</translation>
    </message>
    <message>
        <source>fp</source>
        <translation>fp</translation>
    </message>
    <message>
        <source>mf</source>
        <translation>mf</translation>
    </message>
    <message>
        <source>f</source>
        <translation>f</translation>
    </message>
    <message>
        <source>ff</source>
        <translation>ff</translation>
    </message>
    <message>
        <source>fff</source>
        <translation>fff</translation>
    </message>
    <message>
        <source>ffff</source>
        <translation>ffff</translation>
    </message>
    <message>
        <source>sfp</source>
        <translation>sfp</translation>
    </message>
    <message>
        <source>sfz</source>
        <translation>sfz</translation>
    </message>
    <message>
        <source>cresc</source>
        <translation>cresc</translation>
    </message>
    <message>
        <source>decresc</source>
        <translation>decresc</translation>
    </message>
    <message>
        <source>hidden</source>
        <translation>verborgen</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Anfang</translation>
    </message>
    <message>
        <source>End</source>
        <translation>Ende</translation>
    </message>
    <message>
        <source>Crescendo</source>
        <translation>Crescendo</translation>
    </message>
    <message>
        <source>Decrescendo</source>
        <translation>Decrescendo</translation>
    </message>
    <message>
        <source>Hairpins</source>
        <translation>Gabeln</translation>
    </message>
    <message>
        <source>Dynamics Marks</source>
        <translation>Dynamikzeichen</translation>
    </message>
</context>
<context>
    <name>PropertiesMidiPage</name>
    <message>
        <source>Staves per system</source>
        <translation>Notenzeilen pro System</translation>
    </message>
    <message>
        <source>Top staff</source>
        <translation>Oberste Notenzeile</translation>
    </message>
    <message>
        <source>2nd staff</source>
        <translation>2. Notenzeile</translation>
    </message>
    <message>
        <source>3rd staff</source>
        <translation>3. Notenzeile</translation>
    </message>
    <message>
        <source>4th staff</source>
        <translation>4. Notenzeile</translation>
    </message>
    <message>
        <source>1 part / system</source>
        <translation>1 Stimme / System</translation>
    </message>
    <message>
        <source>2 parts / system</source>
        <translation>2 Stimmen / System</translation>
    </message>
    <message>
        <source>3 parts / system</source>
        <translation>3 Stimmen / System</translation>
    </message>
    <message>
        <source>4 parts / system</source>
        <translation>4 Stimmen / System</translation>
    </message>
    <message>
        <source>Channel 1</source>
        <translation>Kanal 1</translation>
    </message>
    <message>
        <source>Change</source>
        <translation>Ändern</translation>
    </message>
    <message>
        <source>Channel 2</source>
        <translation>Kanal 2</translation>
    </message>
    <message>
        <source>Channel 3</source>
        <translation>Kanal 3</translation>
    </message>
    <message>
        <source>Channel 4</source>
        <translation>Kanal 4</translation>
    </message>
    <message>
        <source>Channel 5</source>
        <translation>Kanal 5</translation>
    </message>
    <message>
        <source>Channel 6</source>
        <translation>Kanal 6</translation>
    </message>
    <message>
        <source>Channel 7</source>
        <translation>Kanal 7</translation>
    </message>
    <message>
        <source>Channel 8</source>
        <translation>Kanal 8</translation>
    </message>
    <message>
        <source>Channel 9</source>
        <translation>Kanal 9</translation>
    </message>
    <message>
        <source>Channel 10</source>
        <translation>Kanal 10</translation>
    </message>
    <message>
        <source>Channel 11</source>
        <translation>Kanal 11</translation>
    </message>
    <message>
        <source>Channel 12</source>
        <translation>Kanal 12</translation>
    </message>
    <message>
        <source>Channel 13</source>
        <translation>Kanal 13</translation>
    </message>
    <message>
        <source>Channel 14</source>
        <translation>Kanal 14</translation>
    </message>
    <message>
        <source>Channel 15</source>
        <translation>Kanal 15</translation>
    </message>
    <message>
        <source>Channel 16</source>
        <translation>Kanal 16</translation>
    </message>
    <message>
        <source>MIDI Instrument defaults</source>
        <translation>MIDI-Standardinstrumente</translation>
    </message>
    <message>
        <source>Channel colors</source>
        <translation>Kanalfarben</translation>
    </message>
</context>
<context>
    <name>PropertiesMP3ExportPage</name>
    <message>
        <source>Channeling</source>
        <translation>Kanäle</translation>
    </message>
    <message>
        <source>Bitrate</source>
        <translation>Bitrate</translation>
    </message>
    <message>
        <source>Quality</source>
        <translation>Qualität</translation>
    </message>
    <message>
        <source>Volume</source>
        <translation>Lautstärke</translation>
    </message>
    <message>
        <source>MP3 Export</source>
        <translation>MP3-Export</translation>
    </message>
</context>
<context>
    <name>PropertiesNotificationsPage</name>
    <message>
        <source>When any &apos;prev&apos;or &apos;next&apos; button is selected</source>
        <translation>Wenn eine &apos;Zurück&apos;- oder &apos;Weiter&apos;-Schaltfläche gewählt wird</translation>
    </message>
    <message>
        <source>Show warning when data can be lost</source>
        <translation>Warnen, wenn Daten verloren gehen können</translation>
    </message>
    <message>
        <source>System Manager and Part Linking</source>
        <translation>System-Manager und Stimmenverknüpfung</translation>
    </message>
    <message>
        <source>Show paste options dialog before pasting</source>
        <translation>Vor dem Einfügen die Einfügeoptionen zeigen</translation>
    </message>
    <message>
        <source>Show notification for hidden symbols</source>
        <translation>Hinweis zu verborgenen Symbolen zeigen</translation>
    </message>
    <message>
        <source>Notify if changing staff properties will cause losing data</source>
        <translation>Warnen, wenn eine Änderung der Notenzeilen-Eigenschaften Daten verlieren würde</translation>
    </message>
    <message>
        <source>Score Editing</source>
        <translation>Partiturbearbeitung</translation>
    </message>
    <message>
        <source>Write midi</source>
        <translation>MIDI schreiben</translation>
    </message>
    <message>
        <source>Ask about midi writing format</source>
        <translation>Nach dem MIDI-Schreibformat fragen</translation>
    </message>
    <message>
        <source>Midi writing</source>
        <translation>MIDI schreiben</translation>
    </message>
    <message>
        <source>Warn while trying to move voice from one part to another</source>
        <translation>Warnen beim Verschieben einer Stimme in eine andere Stimmgruppe</translation>
    </message>
    <message>
        <source>Score structure</source>
        <translation>Partiturstruktur</translation>
    </message>
</context>
<context>
    <name>PropertiesPageNumPage</name>
    <message>
        <source>Show</source>
        <translation>Anzeigen</translation>
    </message>
    <message>
        <source>Horizontal position</source>
        <translation>Horizontale Position</translation>
    </message>
    <message>
        <source>Vertical position</source>
        <translation>Vertikale Position</translation>
    </message>
    <message>
        <source>Set beginning page number</source>
        <translation>Erste Seitenzahl festlegen</translation>
    </message>
    <message>
        <source>Page numbers</source>
        <translation>Seitenzahlen</translation>
    </message>
</context>
<context>
    <name>PropertiesPageTypePage</name>
    <message>
        <source>Default page type</source>
        <translation>Standard-Seitenformat</translation>
    </message>
    <message>
        <source>Default page orientation</source>
        <translation>Standard-Seitenausrichtung</translation>
    </message>
    <message>
        <source>Page type default settings</source>
        <translation>Standardeinstellungen des Seitenformats</translation>
    </message>
    <message>
        <source>Center music on page</source>
        <translation>Noten auf der Seite zentrieren</translation>
    </message>
    <message>
        <source>Printing and MusicXML output</source>
        <translation>Druck und MusicXML-Ausgabe</translation>
    </message>
</context>
<context>
    <name>PropertiesPlaybackPage</name>
    <message>
        <source>Lock to Time Signature:</source>
        <translation>An Taktart binden:</translation>
    </message>
    <message>
        <source>Time Signature</source>
        <translation>Taktart</translation>
    </message>
    <message>
        <source>Swing pairs of beamed notes</source>
        <translation>Paare von balkierten Noten swingen</translation>
    </message>
    <message>
        <source>Swing</source>
        <translation>Swing</translation>
    </message>
    <message>
        <source>Modify start time and velocity randomly</source>
        <translation>Startzeit und Anschlagstärke zufällig verändern</translation>
    </message>
    <message>
        <source>Start time:</source>
        <translation>Startzeit:</translation>
    </message>
    <message>
        <source>5%</source>
        <translation>5%</translation>
    </message>
    <message>
        <source>Velocity:</source>
        <translation>Anschlagstärke:</translation>
    </message>
    <message>
        <source>15%</source>
        <translation>15%</translation>
    </message>
    <message>
        <source>Randomizer</source>
        <translation>Zufallsgenerator</translation>
    </message>
    <message>
        <source>Apply all dynamics to Active Staffline only</source>
        <translation>Alle Dynamikangaben nur auf die aktive Notenzeile anwenden</translation>
    </message>
    <message>
        <source>Dynamics</source>
        <translation>Dynamik</translation>
    </message>
</context>
<context>
    <name>PropertiesScanningPage</name>
    <message>
        <source>Select Scanner Driver</source>
        <translation>Scannertreiber auswählen</translation>
    </message>
    <message>
        <source>Scanning</source>
        <translation>Scannen</translation>
    </message>
</context>
<context>
    <name>PropertiesScorePage</name>
    <message>
        <source>Triplet Angle</source>
        <translation>Triolenklammer</translation>
    </message>
    <message>
        <source>Inside Bracket</source>
        <translation>Innerhalb der Klammer</translation>
    </message>
    <message>
        <source>Triplet</source>
        <translation>Triole</translation>
    </message>
    <message>
        <source>Font name</source>
        <translation>Schriftart</translation>
    </message>
    <message>
        <source>Size (in %)</source>
        <translation>Größe (in %)</translation>
    </message>
    <message>
        <source>Octavas</source>
        <translation>Oktavierungen</translation>
    </message>
    <message>
        <source>Overlap notes</source>
        <translation>Noten überlappen</translation>
    </message>
    <message>
        <source>Overlap mode</source>
        <translation>Überlappung</translation>
    </message>
</context>
<context>
    <name>PropertiesSystemPage</name>
    <message>
        <source>Show part names:</source>
        <translation>Stimmennamen zeigen:</translation>
    </message>
    <message>
        <source>Part names</source>
        <translation>Stimmennamen</translation>
    </message>
    <message>
        <source>Number first measure</source>
        <translation>Ersten Takt nummerieren</translation>
    </message>
    <message>
        <source>Starting number</source>
        <translation>Startnummer</translation>
    </message>
    <message>
        <source>Appearance</source>
        <translation>Darstellung</translation>
    </message>
    <message>
        <source>Measure numbers</source>
        <translation>Taktnummern</translation>
    </message>
    <message>
        <source>Show clefs</source>
        <translation>Schlüssel zeigen</translation>
    </message>
    <message>
        <source>Clefs</source>
        <translation>Schlüssel</translation>
    </message>
    <message>
        <source>Lyric Appearance</source>
        <translation>Darstellung des Liedtexts</translation>
    </message>
    <message>
        <source>Lyric</source>
        <translation>Liedtext</translation>
    </message>
    <message>
        <source>Line style</source>
        <translation>Linienart</translation>
    </message>
    <message>
        <source>Cross-staff voicing</source>
        <translation>Stimmführung über Notenzeilen</translation>
    </message>
    <message>
        <source>Constrain measure widths</source>
        <translation>Taktbreiten begrenzen</translation>
    </message>
    <message>
        <source>Auto-spacing</source>
        <translation>Automatischer Abstand</translation>
    </message>
    <message>
        <source>Minimize reformating</source>
        <translation>Neuformatierung minimieren</translation>
    </message>
    <message>
        <source>Display Rhythmic Errors</source>
        <translation>Rhythmusfehler anzeigen</translation>
    </message>
    <message>
        <source>Suggest Auto-tuplets</source>
        <translation>Automatische N-tolen vorschlagen</translation>
    </message>
    <message>
        <source>Editing</source>
        <translation>Bearbeitung</translation>
    </message>
</context>
<context>
    <name>PropertiesTextSymbolsPage</name>
    <message>
        <source>Font name:</source>
        <translation>Schriftart:</translation>
    </message>
    <message>
        <source>Bold</source>
        <translation>Fett</translation>
    </message>
    <message>
        <source>Italic</source>
        <translation>Kursiv</translation>
    </message>
    <message>
        <source>Underline</source>
        <translation>Unterstrichen</translation>
    </message>
    <message>
        <source>Size (in %)</source>
        <translation>Größe (in %)</translation>
    </message>
    <message>
        <source>Multimeasure rests</source>
        <translation>Mehrtaktpausen</translation>
    </message>
    <message>
        <source>Tuplets</source>
        <translation>N-tolen</translation>
    </message>
    <message>
        <source>Dynamics</source>
        <translation>Dynamik</translation>
    </message>
    <message>
        <source>Coda markings</source>
        <translation>Coda-Zeichen</translation>
    </message>
    <message>
        <source>Tempo</source>
        <translation>Tempo</translation>
    </message>
    <message>
        <source>Expression</source>
        <translation>Ausdruck</translation>
    </message>
    <message>
        <source>Measure numbers</source>
        <translation>Taktnummern</translation>
    </message>
    <message>
        <source>Text symbols</source>
        <translation>Textsymbole</translation>
    </message>
</context>
<context>
    <name>PropertiesUIPage</name>
    <message>
        <source>Language</source>
        <translation>Sprache</translation>
    </message>
    <message>
        <source>General</source>
        <translation>Allgemein</translation>
    </message>
    <message>
        <source>Keep Playback Console open</source>
        <translation>Wiedergabekonsole geöffnet lassen</translation>
    </message>
    <message>
        <source>Do not open floating Mini Console after new file is created</source>
        <translation>Nach dem Anlegen einer Datei keine schwebende Mini-Konsole öffnen</translation>
    </message>
    <message>
        <source>Playback</source>
        <translation>Wiedergabe</translation>
    </message>
    <message>
        <source>View mode</source>
        <translation>Ansichtsmodus</translation>
    </message>
    <message>
        <source>View pane</source>
        <translation>Ansichtsbereich</translation>
    </message>
    <message>
        <source>Show active staff</source>
        <translation>Aktive Notenzeile zeigen</translation>
    </message>
    <message>
        <source>Show margins</source>
        <translation>Ränder zeigen</translation>
    </message>
    <message>
        <source>Overlay</source>
        <translation>Überlagerung</translation>
    </message>
    <message>
        <source>Suppress auto-open of Symbol Selector</source>
        <translation>Symbolauswahl nicht automatisch öffnen</translation>
    </message>
    <message>
        <source>Score editing</source>
        <translation>Partiturbearbeitung</translation>
    </message>
    <message>
        <source>Show Task Window on Start</source>
        <translation>Aufgabenfenster beim Start zeigen</translation>
    </message>
    <message>
        <source>Starting program</source>
        <translation>Programmstart</translation>
    </message>
    <message>
        <source>Show summary after recognition</source>
        <translation>Nach der Erkennung eine Zusammenfassung zeigen</translation>
    </message>
    <message>
        <source>Show &apos;Save as&apos; dialog after recognition</source>
        <translation>Nach der Erkennung den Dialog &apos;Speichern unter&apos; zeigen</translation>
    </message>
    <message>
        <source>Launch Unify Score after Recognition</source>
        <translation>Nach der Erkennung „Partitur vereinheitlichen“ starten</translation>
    </message>
    <message>
        <source>Recognize Tab and Percussion (Default)</source>
        <translation>Tabulatur und Schlagzeug erkennen (Standard)</translation>
    </message>
    <message>
        <source>Recognition</source>
        <translation>Erkennung</translation>
    </message>
</context>
<context>
    <name>CMidiEventDialog</name>
    <message>
        <source>Note On</source>
        <translation>Note On</translation>
    </message>
    <message>
        <source>Voice</source>
        <translation>Stimme</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Zeit</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>Dauer</translation>
    </message>
    <message>
        <source>Pitch</source>
        <translation>Tonhöhe</translation>
    </message>
    <message>
        <source>Velocity</source>
        <translation>Anschlagstärke</translation>
    </message>
    <message>
        <source>P3</source>
        <translation>P3</translation>
    </message>
    <message>
        <source>P4</source>
        <translation>P4</translation>
    </message>
    <message>
        <source>P5</source>
        <translation>P5</translation>
    </message>
    <message>
        <source>P6</source>
        <translation>P6</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
</context>
<context>
    <name>CMidiFileDialog</name>
    <message>
        <source>File Settings</source>
        <translation>Dateieinstellungen</translation>
    </message>
    <message>
        <source>Tempo:</source>
        <translation>Tempo:</translation>
    </message>
    <message>
        <source>Time Base:</source>
        <translation>Zeitbasis:</translation>
    </message>
    <message>
        <source>ticks / quarter note</source>
        <translation>Ticks / Viertelnote</translation>
    </message>
    <message>
        <source>Time Sign.:</source>
        <translation>Taktart:</translation>
    </message>
    <message>
        <source>Key Sign.:</source>
        <translation>Tonart:</translation>
    </message>
    <message>
        <source>7 flats</source>
        <translation>7 b</translation>
    </message>
    <message>
        <source>6 flats</source>
        <translation>6 b</translation>
    </message>
    <message>
        <source>5 flats</source>
        <translation>5 b</translation>
    </message>
    <message>
        <source>4 flats</source>
        <translation>4 b</translation>
    </message>
    <message>
        <source>3 flats</source>
        <translation>3 b</translation>
    </message>
    <message>
        <source>2 flats</source>
        <translation>2 b</translation>
    </message>
    <message>
        <source>1 flat</source>
        <translation>1 b</translation>
    </message>
    <message>
        <source>No Key Signature</source>
        <translation>Keine Vorzeichen</translation>
    </message>
    <message>
        <source>1 sharp</source>
        <translation>1 #</translation>
    </message>
    <message>
        <source>2 sharps</source>
        <translation>2 #</translation>
    </message>
    <message>
        <source>3 sharps</source>
        <translation>3 #</translation>
    </message>
    <message>
        <source>4 sharps</source>
        <translation>4 #</translation>
    </message>
    <message>
        <source>5 sharps</source>
        <translation>5 #</translation>
    </message>
    <message>
        <source>6 sharps</source>
        <translation>6 #</translation>
    </message>
    <message>
        <source>7 sharps</source>
        <translation>7 #</translation>
    </message>
    <message>
        <source>Major</source>
        <translation>Dur</translation>
    </message>
    <message>
        <source>Minor</source>
        <translation>Moll</translation>
    </message>
    <message>
        <source>Instruments identification system:</source>
        <translation>Instrumenten-Identifikationssystem:</translation>
    </message>
    <message>
        <source>General Midi</source>
        <translation>General MIDI</translation>
    </message>
    <message>
        <source>MT32</source>
        <translation>MT32</translation>
    </message>
    <message>
        <source>Roland GS</source>
        <translation>Roland GS</translation>
    </message>
    <message>
        <source>Yamaha XG</source>
        <translation>Yamaha XG</translation>
    </message>
    <message>
        <source>Numeric</source>
        <translation>Numerisch</translation>
    </message>
    <message>
        <source>GeneralUser GS</source>
        <translation>GeneralUser GS</translation>
    </message>
    <message>
        <source>Custom</source>
        <translation>Benutzerdefiniert</translation>
    </message>
</context>
<context>
    <name>CImageInfoDlg</name>
    <message>
        <source>Image Info</source>
        <translation>Bildinformationen</translation>
    </message>
    <message>
        <source>Title:</source>
        <translation>Titel:</translation>
    </message>
    <message>
        <source>Page:</source>
        <translation>Seite:</translation>
    </message>
    <message>
        <source>Type:</source>
        <translation>Typ:</translation>
    </message>
    <message>
        <source>Folder:</source>
        <translation>Ordner:</translation>
    </message>
    <message>
        <source>Bits Per Pixel:</source>
        <translation>Bits pro Pixel:</translation>
    </message>
    <message>
        <source>Width:</source>
        <translation>Breite:</translation>
    </message>
    <message>
        <source>Height:</source>
        <translation>Höhe:</translation>
    </message>
    <message>
        <source>Horizontal Resolution:</source>
        <translation>Horizontale Auflösung:</translation>
    </message>
    <message>
        <source>Vertical Resolution:</source>
        <translation>Vertikale Auflösung:</translation>
    </message>
    <message>
        <source>Unit</source>
        <translation>Einheit</translation>
    </message>
    <message>
        <source>Pixel</source>
        <translation>Pixel</translation>
    </message>
    <message>
        <source>Inch</source>
        <translation>Zoll</translation>
    </message>
    <message>
        <source>Milimeter</source>
        <translation>Millimeter</translation>
    </message>
</context>
<context>
    <name>CRotateDlg</name>
    <message>
        <source>Rotate</source>
        <translation>Drehen</translation>
    </message>
    <message>
        <source>Angle in degress</source>
        <translation>Winkel in Grad</translation>
    </message>
    <message>
        <source>Mode</source>
        <translation>Modus</translation>
    </message>
    <message>
        <source>Clip image</source>
        <translation>Bild beschneiden</translation>
    </message>
    <message>
        <source>Expand image</source>
        <translation>Bild vergrößern</translation>
    </message>
</context>
<context>
    <name>CMidiSelectionDialog</name>
    <message>
        <source>Select</source>
        <translation>Auswählen</translation>
    </message>
    <message>
        <source>Tracks</source>
        <translation>Spuren</translation>
    </message>
    <message>
        <source>All</source>
        <translation>Alle</translation>
    </message>
    <message>
        <source>Voices</source>
        <translation>Stimmen</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Zeit</translation>
    </message>
    <message>
        <source>Full</source>
        <translation>Vollständig</translation>
    </message>
    <message>
        <source>From:</source>
        <translation>Von:</translation>
    </message>
    <message>
        <source>To:</source>
        <translation>Bis:</translation>
    </message>
</context>
<context>
    <name>CEMFPrevNextWidget</name>
    <message>
        <source>Form</source>
        <translation>Formular</translation>
    </message>
    <message>
        <source>&lt;&lt; Prev Part</source>
        <translation>&lt;&lt; Vorherige Stimme</translation>
    </message>
    <message>
        <source>&lt;&lt; Prev Page</source>
        <translation>&lt;&lt; Vorherige Seite</translation>
    </message>
    <message>
        <source>&lt;&lt; Prev System</source>
        <translation>&lt;&lt; Voriges System</translation>
    </message>
    <message>
        <source>Next Part &gt;&gt;</source>
        <translation>Nächste Stimme &gt;&gt;</translation>
    </message>
    <message>
        <source>Next Page &gt;&gt;</source>
        <translation>Nächste Seite &gt;&gt;</translation>
    </message>
    <message>
        <source>Next System &gt;&gt;</source>
        <translation>Nächstes System &gt;&gt;</translation>
    </message>
</context>
<context>
    <name>CENFSpacingDlg</name>
    <message>
        <source>Spacing</source>
        <translation>Abstände</translation>
    </message>
    <message>
        <source>Part Name</source>
        <translation>Stimmenname</translation>
    </message>
    <message>
        <source>&amp;</source>
        <translation>&amp;</translation>
    </message>
    <message>
        <source>Abbr</source>
        <translation>Abk.</translation>
    </message>
    <message>
        <source>Top distance</source>
        <translation>Abstand oben</translation>
    </message>
    <message>
        <source>Bottom distance</source>
        <translation>Abstand unten</translation>
    </message>
    <message>
        <source>Line distance</source>
        <translation>Linienabstand</translation>
    </message>
    <message>
        <source>System spacing</source>
        <translation>Systemabstand</translation>
    </message>
    <message>
        <source>System Top offset</source>
        <translation>Versatz des Systems oben</translation>
    </message>
    <message>
        <source>Copy settings to:</source>
        <translation>Einstellungen kopieren nach:</translation>
    </message>
    <message>
        <source>Next systems</source>
        <translation>Folgende Systeme</translation>
    </message>
    <message>
        <source>All systems</source>
        <translation>Alle Systeme</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
</context>
<context>
    <name>CEMFSystemDlg</name>
    <message>
        <source>System Manager</source>
        <translation>System-Manager</translation>
    </message>
    <message>
        <source>Add Part</source>
        <translation>Stimme hinzufügen</translation>
    </message>
    <message>
        <source>Open Instrument Templates</source>
        <translation>Instrumentvorlagen öffnen</translation>
    </message>
    <message>
        <source>Format Score</source>
        <translation>Partitur formatieren</translation>
    </message>
    <message>
        <source>Part Name</source>
        <translation>Stimmenname</translation>
    </message>
    <message>
        <source>Abbr</source>
        <translation>Abk.</translation>
    </message>
    <message>
        <source>Voice 1</source>
        <translation>Stimme 1</translation>
    </message>
    <message>
        <source>Voice 2</source>
        <translation>Stimme 2</translation>
    </message>
    <message>
        <source>Voice 3</source>
        <translation>Stimme 3</translation>
    </message>
    <message>
        <source>Voice 4</source>
        <translation>Stimme 4</translation>
    </message>
    <message>
        <source>Visibility</source>
        <translation>Sichtbarkeit</translation>
    </message>
    <message>
        <source>Insert Above</source>
        <translation>Oben einfügen</translation>
    </message>
    <message>
        <source>Insert Below</source>
        <translation>Unten einfügen</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Controlling System</source>
        <translation>Steuerndes System</translation>
    </message>
    <message>
        <source>Active</source>
        <translation>Aktiv</translation>
    </message>
    <message>
        <source>Super</source>
        <translation>Super</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Übernehmen</translation>
    </message>
    <message>
        <source>Apply to New</source>
        <translation>Auf Neu anwenden</translation>
    </message>
    <message>
        <source>Part names</source>
        <translation>Stimmennamen</translation>
    </message>
    <message>
        <source>Voices</source>
        <translation>Stimmen</translation>
    </message>
    <message>
        <source>Apply To</source>
        <translation>Anwenden auf</translation>
    </message>
    <message>
        <source>System</source>
        <translation>System</translation>
    </message>
    <message>
        <source>System +</source>
        <translation>System +</translation>
    </message>
    <message>
        <source>Score \ Part</source>
        <translation>Partitur \ Stimme</translation>
    </message>
    <message>
        <source>Super System</source>
        <translation>Supersystem</translation>
    </message>
    <message>
        <source>All</source>
        <translation>Alle</translation>
    </message>
</context>
<context>
    <name>CRelinkDlg</name>
    <message>
        <source>Re-link parts</source>
        <translation>Stimmen neu verknüpfen</translation>
    </message>
    <message>
        <source>Part name </source>
        <translation>Stimmenname </translation>
    </message>
    <message>
        <source>Abbr</source>
        <translation>Abk.</translation>
    </message>
    <message>
        <source>Apply to</source>
        <translation>Anwenden auf</translation>
    </message>
    <message>
        <source>System</source>
        <translation>System</translation>
    </message>
    <message>
        <source>System +</source>
        <translation>System +</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Übernehmen</translation>
    </message>
    <message>
        <source>Merge with</source>
        <translation>Zusammenführen mit</translation>
    </message>
    <message>
        <source>Visibility</source>
        <translation>Sichtbarkeit</translation>
    </message>
</context>
<context>
    <name>CInstrumentTemplatesDlg</name>
    <message>
        <source>Instrument Templates</source>
        <translation>Instrumentvorlagen</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Abbr</source>
        <translation>Abk.</translation>
    </message>
    <message>
        <source>Instrument</source>
        <translation>Instrument</translation>
    </message>
    <message>
        <source>Transpose</source>
        <translation>Transponieren</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Keine</translation>
    </message>
    <message>
        <source>GM</source>
        <translation>GM</translation>
    </message>
    <message>
        <source>RolandGS</source>
        <translation>RolandGS</translation>
    </message>
    <message>
        <source>YamahaXG</source>
        <translation>YamahaXG</translation>
    </message>
    <message>
        <source>Numeric</source>
        <translation>Numerisch</translation>
    </message>
    <message>
        <source>Custom</source>
        <translation>Benutzerdefiniert</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Hinzufügen</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>Reset Default</source>
        <translation>Standard zurücksetzen</translation>
    </message>
    <message>
        <source>Apply these settings for all future files</source>
        <translation>Diese Einstellungen für alle künftigen Dateien übernehmen</translation>
    </message>
</context>
<context>
    <name>CMidiSystemDialog</name>
    <message>
        <source>Measure Properties</source>
        <translation>Takteigenschaften</translation>
    </message>
    <message>
        <source>Tempo:</source>
        <translation>Tempo:</translation>
    </message>
    <message>
        <source>Time Sign.:</source>
        <translation>Taktart:</translation>
    </message>
    <message>
        <source>Key Sign.:</source>
        <translation>Tonart:</translation>
    </message>
    <message>
        <source>7 flats</source>
        <translation>7 b</translation>
    </message>
    <message>
        <source>6 flats</source>
        <translation>6 b</translation>
    </message>
    <message>
        <source>5 flats</source>
        <translation>5 b</translation>
    </message>
    <message>
        <source>4 flats</source>
        <translation>4 b</translation>
    </message>
    <message>
        <source>3 flats</source>
        <translation>3 b</translation>
    </message>
    <message>
        <source>2 flats</source>
        <translation>2 b</translation>
    </message>
    <message>
        <source>1 flat</source>
        <translation>1 b</translation>
    </message>
    <message>
        <source>No Key Signature</source>
        <translation>Keine Vorzeichen</translation>
    </message>
    <message>
        <source>1 sharp</source>
        <translation>1 #</translation>
    </message>
    <message>
        <source>2 sharps</source>
        <translation>2 #</translation>
    </message>
    <message>
        <source>3 sharps</source>
        <translation>3 #</translation>
    </message>
    <message>
        <source>4 sharps</source>
        <translation>4 #</translation>
    </message>
    <message>
        <source>5 sharps</source>
        <translation>5 #</translation>
    </message>
    <message>
        <source>6 sharps</source>
        <translation>6 #</translation>
    </message>
    <message>
        <source>7 sharps</source>
        <translation>7 #</translation>
    </message>
    <message>
        <source>Major</source>
        <translation>Dur</translation>
    </message>
    <message>
        <source>Minor</source>
        <translation>Moll</translation>
    </message>
</context>
<context>
    <name>CMidiVelocityDurationDialog</name>
    <message>
        <source>Velocity and Duration</source>
        <translation>Anschlagstärke und Dauer</translation>
    </message>
    <message>
        <source>Velocity</source>
        <translation>Anschlagstärke</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>Dauer</translation>
    </message>
    <message>
        <source>Fixed:</source>
        <translation>Fest:</translation>
    </message>
    <message>
        <source>Left</source>
        <translation>Links</translation>
    </message>
    <message>
        <source>Center</source>
        <translation>Mitte</translation>
    </message>
    <message>
        <source>Right</source>
        <translation>Rechts</translation>
    </message>
</context>
<context>
    <name>CMidiPasteDialog</name>
    <message>
        <source>Paste Special</source>
        <translation>Inhalte einfügen</translation>
    </message>
    <message>
        <source>Create New Track and Paste</source>
        <translation>Neue Spur anlegen und einfügen</translation>
    </message>
    <message>
        <source>Add to existing events</source>
        <translation>Zu vorhandenen Ereignissen hinzufügen</translation>
    </message>
    <message>
        <source>Replace existing events</source>
        <translation>Vorhandene Ereignisse ersetzen</translation>
    </message>
    <message>
        <source>Move to make room</source>
        <translation>Verschieben, um Platz zu schaffen</translation>
    </message>
    <message>
        <source>Start from track:</source>
        <translation>Ab Spur:</translation>
    </message>
    <message>
        <source>All to track:</source>
        <translation>Alles in Spur:</translation>
    </message>
    <message>
        <source>Repetitions:</source>
        <translation>Wiederholungen:</translation>
    </message>
    <message>
        <source>Start from time:</source>
        <translation>Ab Zeit:</translation>
    </message>
</context>
<context>
    <name>CMidiTrackDialog</name>
    <message>
        <source>Track Properties</source>
        <translation>Spureigenschaften</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>Piano Roll</source>
        <translation>Piano-Roll</translation>
    </message>
    <message>
        <source>New Track</source>
        <translation>Neue Spur</translation>
    </message>
    <message>
        <source>Event List</source>
        <translation>Ereignisliste</translation>
    </message>
    <message>
        <source>Delete Track</source>
        <translation>Spur löschen</translation>
    </message>
</context>
<context>
    <name>CNewEventDialog</name>
    <message>
        <source>Create New Event</source>
        <translation>Neues Ereignis erstellen</translation>
    </message>
    <message>
        <source>Event Type:</source>
        <translation>Ereignistyp:</translation>
    </message>
    <message>
        <source>Event Subtype:</source>
        <translation>Ereignis-Untertyp:</translation>
    </message>
</context>
<context>
    <name>CMidiEventList</name>
    <message>
        <source>Midi Event List</source>
        <translation>MIDI-Ereignisliste</translation>
    </message>
    <message>
        <source>&lt;</source>
        <translation>&lt;</translation>
    </message>
    <message>
        <source>&gt;</source>
        <translation>&gt;</translation>
    </message>
    <message>
        <source>New</source>
        <translation>Neu</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Übernehmen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Scroll when playing</source>
        <translation>Beim Abspielen mitrollen</translation>
    </message>
    <message>
        <source>Notes On</source>
        <translation>Noten an</translation>
    </message>
    <message>
        <source>Notes Off</source>
        <translation>Noten aus</translation>
    </message>
    <message>
        <source>Control</source>
        <translation>Steuerung</translation>
    </message>
    <message>
        <source>Meta</source>
        <translation>Meta</translation>
    </message>
    <message>
        <source>Sys. Ex.</source>
        <translation>Sys. Ex.</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Typ</translation>
    </message>
    <message>
        <source>Voice</source>
        <translation>Stimme</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Zeit</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>Dauer</translation>
    </message>
    <message>
        <source>Pitch</source>
        <translation>Tonhöhe</translation>
    </message>
    <message>
        <source>Velocity</source>
        <translation>Anschlagstärke</translation>
    </message>
</context>
<context>
    <name>CMidiNewView</name>
    <message>
        <source>MIDI Views</source>
        <translation>MIDI-Ansichten</translation>
    </message>
    <message>
        <source>Type:</source>
        <translation>Typ:</translation>
    </message>
    <message>
        <source>Piano roll</source>
        <translation>Pianorolle</translation>
    </message>
    <message>
        <source>Event list</source>
        <translation>Ereignisliste</translation>
    </message>
    <message>
        <source>Over view</source>
        <translation>Übersicht</translation>
    </message>
    <message>
        <source>Karaoke view</source>
        <translation>Karaoke-Ansicht</translation>
    </message>
    <message>
        <source>Track:</source>
        <translation>Spur:</translation>
    </message>
</context>
<context>
    <name>CCustTabDlg</name>
    <message>
        <source>Custom tabulature</source>
        <translation>Benutzerdefinierte Tabulatur</translation>
    </message>
    <message>
        <source>Number of Strings</source>
        <translation>Anzahl der Saiten</translation>
    </message>
    <message>
        <source>Load template</source>
        <translation>Vorlage laden</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>Save as template</source>
        <translation>Als Vorlage speichern</translation>
    </message>
</context>
<context>
    <name>CDrumSetDlg</name>
    <message>
        <source>Percussion map</source>
        <translation>Schlagzeugbelegung</translation>
    </message>
    <message>
        <source>1 Line</source>
        <translation>1 Linie</translation>
    </message>
    <message>
        <source>2 Lines</source>
        <translation>2 Linien</translation>
    </message>
    <message>
        <source>3 Lines</source>
        <translation>3 Linien</translation>
    </message>
    <message>
        <source>4 Lines</source>
        <translation>4 Linien</translation>
    </message>
    <message>
        <source>5 Lines</source>
        <translation>5 Linien</translation>
    </message>
    <message>
        <source>Drag  drop to reconnect. Right click on the linestaff to delete link. Shift+click to sound.</source>
        <translation>Ziehen und ablegen zum Verbinden. Rechtsklick auf die Notenlinie löscht die Verbindung. Umschalt+Klick spielt den Klang.</translation>
    </message>
    <message>
        <source>Template</source>
        <translation>Vorlage</translation>
    </message>
    <message>
        <source>template name</source>
        <translation>Vorlagenname</translation>
    </message>
    <message>
        <source>Load template</source>
        <translation>Vorlage laden</translation>
    </message>
    <message>
        <source>Save as template</source>
        <translation>Als Vorlage speichern</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>Standard</translation>
    </message>
</context>
<context>
    <name>CPageTemplateSettings</name>
    <message>
        <source>Page Margins</source>
        <translation>Seitenränder</translation>
    </message>
    <message>
        <source>Margins</source>
        <translation>Ränder</translation>
    </message>
    <message>
        <source>Top:</source>
        <translation>Oben:</translation>
    </message>
    <message>
        <source>inches</source>
        <translation>Zoll</translation>
    </message>
    <message>
        <source>Bottom:</source>
        <translation>Unten:</translation>
    </message>
    <message>
        <source>Left:</source>
        <translation>Links:</translation>
    </message>
    <message>
        <source>Right:</source>
        <translation>Rechts:</translation>
    </message>
    <message>
        <source>Page Width:</source>
        <translation>Seitenbreite:</translation>
    </message>
    <message>
        <source>Page Height:</source>
        <translation>Seitenhöhe:</translation>
    </message>
    <message>
        <source>Type of Page:</source>
        <translation>Seitentyp:</translation>
    </message>
    <message>
        <source>Letter (8.5 x 11 in.)</source>
        <translation>Letter (8,5 x 11 Zoll)</translation>
    </message>
    <message>
        <source>A4 (210 x 297 mm)</source>
        <translation>A4 (210 x 297 mm)</translation>
    </message>
    <message>
        <source>Legal (8.5 x 14 in.)</source>
        <translation>Legal (8,5 x 14 Zoll)</translation>
    </message>
    <message>
        <source>Custom</source>
        <translation>Benutzerdefiniert</translation>
    </message>
    <message>
        <source>Orientation:</source>
        <translation>Ausrichtung:</translation>
    </message>
    <message>
        <source>Portrait</source>
        <translation>Hochformat</translation>
    </message>
    <message>
        <source>Landscape</source>
        <translation>Querformat</translation>
    </message>
    <message>
        <source>New Layout</source>
        <translation>Neues Layout</translation>
    </message>
    <message>
        <source>Page Layout</source>
        <translation>Seitenlayout</translation>
    </message>
</context>
<context>
    <name>CDialogDocumentPageSetup</name>
    <message>
        <source>Document Page Setup</source>
        <translation>Dokument-Seiteneinrichtung</translation>
    </message>
    <message>
        <source>Page Margins</source>
        <translation>Seitenränder</translation>
    </message>
    <message>
        <source>Page Types</source>
        <translation>Seitentypen</translation>
    </message>
    <message>
        <source>Page Orientation</source>
        <translation>Seitenausrichtung</translation>
    </message>
    <message>
        <source>Page Layout</source>
        <translation>Seitenlayout</translation>
    </message>
    <message>
        <source>Front Page</source>
        <translation>Titelseite</translation>
    </message>
    <message>
        <source>Left Page</source>
        <translation>Linke Seite</translation>
    </message>
    <message>
        <source>Right Page</source>
        <translation>Rechte Seite</translation>
    </message>
    <message>
        <source>Center Page</source>
        <translation>Seite zentrieren</translation>
    </message>
    <message>
        <source>Available Page Layouts</source>
        <translation>Verfügbare Seitenlayouts</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Hinzufügen</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Bearbeiten</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Fit to Page</source>
        <translation>An Seite anpassen</translation>
    </message>
    <message>
        <source>Format Score</source>
        <translation>Partitur formatieren</translation>
    </message>
    <message>
        <source>Set these settings in all score-parts</source>
        <translation>Diese Einstellungen in allen Partiturteilen setzen</translation>
    </message>
</context>
<context>
    <name>CNewEmfDlg</name>
    <message>
        <source>New Brevisto Document</source>
        <translation>Neues Brevisto-Dokument</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>Titel</translation>
    </message>
    <message>
        <source>Composer</source>
        <translation>Komponist</translation>
    </message>
    <message>
        <source>Part name</source>
        <translation>Stimmenname</translation>
    </message>
    <message>
        <source>System Type in Score</source>
        <translation>Systemtyp der Partitur</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Staves per System</source>
        <translation>Notenzeilen pro System</translation>
    </message>
    <message>
        <source>Number of Systems</source>
        <translation>Anzahl der Systeme</translation>
    </message>
    <message>
        <source>Measures in System</source>
        <translation>Takte pro System</translation>
    </message>
    <message>
        <source>Staff Spacing</source>
        <translation>Notenzeilenabstand</translation>
    </message>
    <message>
        <source>System Spacing</source>
        <translation>Systemabstand</translation>
    </message>
    <message>
        <source>Line Spacing</source>
        <translation>Linienabstand</translation>
    </message>
    <message>
        <source>Page Setup...</source>
        <translation>Seiteneinrichtung...</translation>
    </message>
    <message>
        <source>Tempo...</source>
        <translation>Tempo...</translation>
    </message>
    <message>
        <source>Insert Clef Signs Automatically</source>
        <translation>Schlüssel automatisch einfügen</translation>
    </message>
    <message>
        <source>+01--Solo / Part</source>
        <translation>+01--Solo / Stimme</translation>
    </message>
    <message>
        <source>+02--Piano</source>
        <translation>+02--Klavier</translation>
    </message>
    <message>
        <source>-03--Vocal, Piano</source>
        <translation>-03--Gesang, Klavier</translation>
    </message>
    <message>
        <source>-03--Solo, Piano</source>
        <translation>-03--Solo, Klavier</translation>
    </message>
    <message>
        <source>-01T-TAB</source>
        <translation>-01T-TAB</translation>
    </message>
    <message>
        <source>-02T-Guitar and TAB</source>
        <translation>-02T-Gitarre und TAB</translation>
    </message>
    <message>
        <source>-02--SA, TB</source>
        <translation>-02--SA, TB</translation>
    </message>
    <message>
        <source>-04--SA, TB, Piano</source>
        <translation>-04--SA, TB, Klavier</translation>
    </message>
    <message>
        <source>-04--S, A, T, B</source>
        <translation>-04--S, A, T, B</translation>
    </message>
    <message>
        <source>-06--S, A, T, B, Piano</source>
        <translation>-06--S, A, T, B, Klavier</translation>
    </message>
    <message>
        <source>+02--Duet</source>
        <translation>+02--Duett</translation>
    </message>
    <message>
        <source>+03--Organ</source>
        <translation>+03--Orgel</translation>
    </message>
    <message>
        <source>-04--Quartet</source>
        <translation>-04--Quartett</translation>
    </message>
    <message>
        <source>-05--Quintet</source>
        <translation>-05--Quintett</translation>
    </message>
    <message>
        <source>-11--Small Orchestra</source>
        <translation>-11--Kleines Orchester</translation>
    </message>
    <message>
        <source>-16--Orchestra</source>
        <translation>-16--Orchester</translation>
    </message>
    <message>
        <source>+01-PDrum</source>
        <translation>+01-PSchlagzeug</translation>
    </message>
    <message>
        <source>-01--Custom</source>
        <translation>-01--Benutzerdefiniert</translation>
    </message>
</context>
<context>
    <name>CFormatScoreDlg</name>
    <message>
        <source>Format Score</source>
        <translation>Partitur formatieren</translation>
    </message>
    <message>
        <source>Scale entire score</source>
        <translation>Gesamte Partitur skalieren</translation>
    </message>
    <message>
        <source>Find Optimal</source>
        <translation>Optimum finden</translation>
    </message>
    <message>
        <source>%</source>
        <translation>%</translation>
    </message>
    <message>
        <source>Set num of measures per system to</source>
        <translation>Anzahl der Takte pro System setzen auf</translation>
    </message>
    <message>
        <source>Setup indents</source>
        <translation>Einzüge einrichten</translation>
    </message>
    <message>
        <source>Indent of first system:</source>
        <translation>Einzug des ersten Systems:</translation>
    </message>
    <message>
        <source>inches</source>
        <translation>Zoll</translation>
    </message>
    <message>
        <source>Setup spacing</source>
        <translation>Abstände einrichten</translation>
    </message>
    <message>
        <source>Over staff:</source>
        <translation>Über der Notenzeile:</translation>
    </message>
    <message>
        <source>Below staff:</source>
        <translation>Unter der Notenzeile:</translation>
    </message>
    <message>
        <source>Between systems:</source>
        <translation>Zwischen den Systemen:</translation>
    </message>
    <message>
        <source>Open Page Setup</source>
        <translation>Seiteneinrichtung öffnen</translation>
    </message>
    <message>
        <source>Fit to page</source>
        <translation>An Seite anpassen</translation>
    </message>
    <message>
        <source>Apply punctuation</source>
        <translation>Ausrichtung anwenden</translation>
    </message>
</context>
<context>
    <name>CMidiPlayRangeDialog</name>
    <message>
        <source>Set Playback Range</source>
        <translation>Wiedergabebereich festlegen</translation>
    </message>
    <message>
        <source>From</source>
        <translation>Von</translation>
    </message>
    <message>
        <source>to</source>
        <translation>bis</translation>
    </message>
    <message>
        <source>measure</source>
        <translation>Takt</translation>
    </message>
    <message>
        <source>Loop</source>
        <translation>Schleife</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Abspielen</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>CBVMiniConsoleWidget</name>
    <message>
        <source>Mini Console</source>
        <translation>Mini-Konsole</translation>
    </message>
</context>
<context>
    <name>CBVMiniConsole</name>
    <message>
        <source>Mini Console</source>
        <translation>Mini-Konsole</translation>
    </message>
</context>
<context>
    <name>CMidiMetronomeDialog</name>
    <message>
        <source>Metronome Settings</source>
        <translation>Metronom-Einstellungen</translation>
    </message>
    <message>
        <source>Metronome On</source>
        <translation>Metronom ein</translation>
    </message>
    <message>
        <source>Synchro On</source>
        <translation>Synchro ein</translation>
    </message>
    <message>
        <source>Step On</source>
        <translation>Schritt ein</translation>
    </message>
    <message>
        <source>Primary beat</source>
        <translation>Hauptschlag</translation>
    </message>
    <message>
        <source>Secondary beat</source>
        <translation>Nebenschlag</translation>
    </message>
    <message>
        <source>Pitch:</source>
        <translation>Tonhöhe:</translation>
    </message>
    <message>
        <source>Volume:</source>
        <translation>Lautstärke:</translation>
    </message>
    <message>
        <source>On</source>
        <translation>Ein</translation>
    </message>
    <message>
        <source>MIDI Channel:</source>
        <translation>MIDI-Kanal:</translation>
    </message>
    <message>
        <source>MIDI Port:</source>
        <translation>MIDI-Port:</translation>
    </message>
    <message>
        <source>Lead-in meas:</source>
        <translation>Vorzähltakte:</translation>
    </message>
</context>
<context>
    <name>CMidiDeviceDlg</name>
    <message>
        <source>Playback Setup</source>
        <translation>Wiedergabe-Einrichtung</translation>
    </message>
    <message>
        <source>MIDI Port</source>
        <translation>MIDI-Port</translation>
    </message>
    <message>
        <source>Sound Source</source>
        <translation>Klangquelle</translation>
    </message>
    <message>
        <source>Settings:</source>
        <translation>Einstellungen:</translation>
    </message>
    <message>
        <source>Refresh Midi Devices</source>
        <translation>MIDI-Geräte aktualisieren</translation>
    </message>
</context>
<context>
    <name>CJukeboxDialog</name>
    <message>
        <source>Jukebox</source>
        <translation>Jukebox</translation>
    </message>
    <message>
        <source>Add a file</source>
        <translation>Datei hinzufügen</translation>
    </message>
    <message>
        <source>Playlist</source>
        <translation>Wiedergabeliste</translation>
    </message>
    <message>
        <source>Move up</source>
        <translation>Nach oben</translation>
    </message>
    <message>
        <source>Move down</source>
        <translation>Nach unten</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Pause between files:</source>
        <translation>Pause zwischen Dateien:</translation>
    </message>
    <message>
        <source>seconds</source>
        <translation>Sekunden</translation>
    </message>
    <message>
        <source>Play this list</source>
        <translation>Diese Liste abspielen</translation>
    </message>
    <message>
        <source>Close Jukebox</source>
        <translation>Jukebox schließen</translation>
    </message>
</context>
<context>
    <name>CJukeboxFloating</name>
    <message>
        <source>Jukebox</source>
        <translation>Jukebox</translation>
    </message>
    <message>
        <source>Now playing</source>
        <translation>Jetzt läuft</translation>
    </message>
    <message>
        <source>Next up</source>
        <translation>Als Nächstes</translation>
    </message>
    <message>
        <source>Loading. Please wait...</source>
        <translation>Wird geladen. Bitte warten...</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
</context>
<context>
    <name>CBracketDlg</name>
    <message>
        <source>Bracketing Options</source>
        <translation>Klammer-Optionen</translation>
    </message>
    <message>
        <source>Part List:</source>
        <translation>Stimmenliste:</translation>
    </message>
    <message>
        <source>Grand Staff Group</source>
        <translation>Akkoladengruppe</translation>
    </message>
    <message>
        <source>{ Set Sel }</source>
        <translation>{ Ausw. setzen }</translation>
    </message>
    <message>
        <source>{ Clear Sel }</source>
        <translation>{ Ausw. löschen }</translation>
    </message>
    <message>
        <source>Barline Group</source>
        <translation>Taktstrichgruppe</translation>
    </message>
    <message>
        <source>| Set Sel |</source>
        <translation>| Ausw. setzen |</translation>
    </message>
    <message>
        <source>| Clear Sel |</source>
        <translation>| Ausw. löschen |</translation>
    </message>
    <message>
        <source>Break Barlines by Brackets</source>
        <translation>Taktstriche an Klammern trennen</translation>
    </message>
    <message>
        <source>Brace Group</source>
        <translation>Klammergruppe</translation>
    </message>
    <message>
        <source>[ Set Sel ]</source>
        <translation>[ Ausw. setzen ]</translation>
    </message>
    <message>
        <source>[ Clear Sel ]</source>
        <translation>[ Ausw. löschen ]</translation>
    </message>
    <message>
        <source>Groups Correction</source>
        <translation>Gruppenkorrektur</translation>
    </message>
    <message>
        <source>Clear Selected Parts</source>
        <translation>Ausgewählte Stimmen löschen</translation>
    </message>
    <message>
        <source>Break all Barlines by Staff</source>
        <translation>Alle Taktstriche je Notenzeile trennen</translation>
    </message>
</context>
<context>
    <name>CTempoDlg</name>
    <message>
        <source>Tempo</source>
        <translation>Tempo</translation>
    </message>
    <message>
        <source>Tempo value</source>
        <translation>Tempowert</translation>
    </message>
    <message>
        <source>Base note</source>
        <translation>Grundnote</translation>
    </message>
    <message>
        <source>eighth</source>
        <translation>Achtel</translation>
    </message>
    <message>
        <source>quarter</source>
        <translation>Viertel</translation>
    </message>
    <message>
        <source>dotted quarter</source>
        <translation>punktierte Viertel</translation>
    </message>
    <message>
        <source>half</source>
        <translation>Halbe</translation>
    </message>
    <message>
        <source>Metronome Mark Visibility</source>
        <translation>Metronomangabe sichtbar</translation>
    </message>
</context>
<context>
    <name>CFirstPageDlg</name>
    <message>
        <source>Header</source>
        <translation>Kopfzeile</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>Titel</translation>
    </message>
    <message>
        <source>Set Font...</source>
        <translation>Schrift...</translation>
    </message>
    <message>
        <source>Set Color...</source>
        <translation>Farbe...</translation>
    </message>
    <message>
        <source>Composer</source>
        <translation>Komponist</translation>
    </message>
    <message>
        <source>Part Name</source>
        <translation>Stimmenname</translation>
    </message>
</context>
<context>
    <name>CStemPropDlg</name>
    <message>
        <source>Properties</source>
        <translation>Eigenschaften</translation>
    </message>
    <message>
        <source>Duration:</source>
        <translation>Dauer:</translation>
    </message>
    <message>
        <source>Double</source>
        <translation>Doppelganze</translation>
    </message>
    <message>
        <source>Whole</source>
        <translation>Ganze</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Keine</translation>
    </message>
    <message>
        <source>Dots:</source>
        <translation>Punkte:</translation>
    </message>
    <message>
        <source>Default half-beam direction:</source>
        <translation>Standardrichtung des Halbbalkens:</translation>
    </message>
    <message>
        <source>Left beam</source>
        <translation>Balken links</translation>
    </message>
    <message>
        <source>Right beam</source>
        <translation>Balken rechts</translation>
    </message>
    <message>
        <source>Note head type:</source>
        <translation>Notenkopftyp:</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>Full triangle</source>
        <translation>Volles Dreieck</translation>
    </message>
    <message>
        <source>Empty Triangle</source>
        <translation>Leeres Dreieck</translation>
    </message>
    <message>
        <source>Full Diamond</source>
        <translation>Volle Raute</translation>
    </message>
    <message>
        <source>Empty Diamond</source>
        <translation>Leere Raute</translation>
    </message>
    <message>
        <source>Apply to all similar note values</source>
        <translation>Auf alle gleichen Notenwerte anwenden</translation>
    </message>
    <message>
        <source>Apply to selected notes</source>
        <translation>Auf ausgewählte Noten anwenden</translation>
    </message>
    <message>
        <source>Up:</source>
        <translation>Oben:</translation>
    </message>
    <message>
        <source>Sharp</source>
        <translation>Kreuz</translation>
    </message>
    <message>
        <source>Flat</source>
        <translation>Be</translation>
    </message>
    <message>
        <source>Natural</source>
        <translation>Auflösungszeichen</translation>
    </message>
    <message>
        <source>Down:</source>
        <translation>Unten:</translation>
    </message>
    <message>
        <source>Don&apos;t use</source>
        <translation>Nicht verwenden</translation>
    </message>
    <message>
        <source>Apply to all</source>
        <translation>Auf alle anwenden</translation>
    </message>
    <message>
        <source>Apply these settings for all future files.</source>
        <translation>Diese Einstellungen für alle künftigen Dateien verwenden.</translation>
    </message>
    <message>
        <source>Back to default</source>
        <translation>Zurück zum Standard</translation>
    </message>
    <message>
        <source>Reset defaults</source>
        <translation>Standardwerte zurücksetzen</translation>
    </message>
    <message>
        <source>Shorten note duration of associated note.</source>
        <translation>Notendauer der zugehörigen Note verkürzen.</translation>
    </message>
    <message>
        <source>Do not shorten note duration.</source>
        <translation>Notendauer nicht verkürzen.</translation>
    </message>
    <message>
        <source>Apply these setting to all staccatos.</source>
        <translation>Diese Einstellung auf alle Staccati anwenden.</translation>
    </message>
    <message>
        <source>Lengthen note duration of associated note.</source>
        <translation>Notendauer der zugehörigen Note verlängern.</translation>
    </message>
    <message>
        <source>Do not lengthen note duration.</source>
        <translation>Notendauer nicht verlängern.</translation>
    </message>
    <message>
        <source>Apply these setting to all tenutos.</source>
        <translation>Diese Einstellung auf alle Tenuti anwenden.</translation>
    </message>
    <message>
        <source>Reduce tempo for the duration of this note’s value.</source>
        <translation>Tempo für die Dauer dieses Notenwerts verringern.</translation>
    </message>
    <message>
        <source>Do not reduce tempo.</source>
        <translation>Tempo nicht verringern.</translation>
    </message>
    <message>
        <source>Apply these setting to all fermatas.</source>
        <translation>Diese Einstellung auf alle Fermaten anwenden.</translation>
    </message>
    <message>
        <source>Increase velocity of associated note.</source>
        <translation>Anschlagstärke der zugehörigen Note erhöhen.</translation>
    </message>
    <message>
        <source>Do not increase velocity.</source>
        <translation>Anschlagstärke nicht erhöhen.</translation>
    </message>
    <message>
        <source>Apply these setting to all accents.</source>
        <translation>Diese Einstellung auf alle Akzente anwenden.</translation>
    </message>
</context>
<context>
    <name>CTextStylesDlg</name>
    <message>
        <source>Text style</source>
        <translation>Textstil</translation>
    </message>
    <message>
        <source>Current style:</source>
        <translation>Aktueller Stil:</translation>
    </message>
    <message>
        <source>Example:</source>
        <translation>Beispiel:</translation>
    </message>
    <message>
        <source>Add style...</source>
        <translation>Stil hinzufügen...</translation>
    </message>
    <message>
        <source>Delete style</source>
        <translation>Stil löschen</translation>
    </message>
    <message>
        <source>Save Style...</source>
        <translation>Stil speichern...</translation>
    </message>
    <message>
        <source>Load Styles...</source>
        <translation>Stile laden...</translation>
    </message>
    <message>
        <source>Modify style</source>
        <translation>Stil ändern</translation>
    </message>
    <message>
        <source>Select font...</source>
        <translation>Schrift wählen...</translation>
    </message>
    <message>
        <source>Select color...</source>
        <translation>Farbe wählen...</translation>
    </message>
    <message>
        <source>Attributes</source>
        <translation>Attribute</translation>
    </message>
    <message>
        <source>Frame</source>
        <translation>Rahmen</translation>
    </message>
    <message>
        <source>Ellipse</source>
        <translation>Ellipse</translation>
    </message>
    <message>
        <source>Rectangle</source>
        <translation>Rechteck</translation>
    </message>
</context>
<context>
    <name>CTextStylesLibDialog</name>
    <message>
        <source>Text Style Library</source>
        <translation>Textstil-Bibliothek</translation>
    </message>
    <message>
        <source>Select text styles, that you want to add to active ENF document and click &apos;OK&apos;.</source>
        <translation>Wählen Sie die Textstile, die Sie dem aktiven ENF-Dokument hinzufügen möchten, und klicken Sie auf „OK“.</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
</context>
<context>
    <name>CTextStylesNewDlg</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>Please enter the name of the new style:</source>
        <translation>Bitte geben Sie den Namen des neuen Stils ein:</translation>
    </message>
</context>
<context>
    <name>CStaffPropDlg</name>
    <message>
        <source>Staff properties</source>
        <translation>Notenzeilen-Eigenschaften</translation>
    </message>
    <message>
        <source>Part name:</source>
        <translation>Stimmenname:</translation>
    </message>
    <message>
        <source>Visibility</source>
        <translation>Sichtbarkeit</translation>
    </message>
    <message>
        <source>Hide Staff</source>
        <translation>Notenzeile ausblenden</translation>
    </message>
    <message>
        <source>Show Staff</source>
        <translation>Notenzeile anzeigen</translation>
    </message>
    <message>
        <source>Apply staff type</source>
        <translation>Notenzeilentyp anwenden</translation>
    </message>
    <message>
        <source>5-line melody (default)</source>
        <translation>5-Linien-Melodie (Standard)</translation>
    </message>
    <message>
        <source>6-string Guitar TAB</source>
        <translation>Gitarren-TAB, 6 Saiten</translation>
    </message>
    <message>
        <source>5-string Guitar TAB</source>
        <translation>Gitarren-TAB, 5 Saiten</translation>
    </message>
    <message>
        <source>4-string Guitar TAB</source>
        <translation>Gitarren-TAB, 4 Saiten</translation>
    </message>
    <message>
        <source>Custom TAB</source>
        <translation>Eigene TAB</translation>
    </message>
    <message>
        <source>1-line percussion</source>
        <translation>Schlagzeug, 1 Linie</translation>
    </message>
    <message>
        <source>2-line percussion</source>
        <translation>Schlagzeug, 2 Linien</translation>
    </message>
    <message>
        <source>3-line percussion</source>
        <translation>Schlagzeug, 3 Linien</translation>
    </message>
    <message>
        <source>4-line percussion</source>
        <translation>Schlagzeug, 4 Linien</translation>
    </message>
    <message>
        <source>5-line percussion</source>
        <translation>Schlagzeug, 5 Linien</translation>
    </message>
    <message>
        <source>Percussion Map...</source>
        <translation>Schlagzeugbelegung...</translation>
    </message>
    <message>
        <source>Custom TAB Setup...</source>
        <translation>Eigene TAB einrichten...</translation>
    </message>
    <message>
        <source>Convert fingerings</source>
        <translation>Fingersätze umwandeln</translation>
    </message>
    <message>
        <source>Apply current line spacing</source>
        <translation>Aktuellen Zeilenabstand anwenden</translation>
    </message>
    <message>
        <source>Open Line/Staff Spacing</source>
        <translation>Zeilen-/Notenzeilenabstand öffnen</translation>
    </message>
    <message>
        <source>Set number of measures</source>
        <translation>Anzahl der Takte festlegen</translation>
    </message>
    <message>
        <source>Apply to:</source>
        <translation>Anwenden auf:</translation>
    </message>
    <message>
        <source>All parts in all systems</source>
        <translation>Alle Stimmen in allen Systemen</translation>
    </message>
    <message>
        <source>Entire part</source>
        <translation>Ganze Stimme</translation>
    </message>
    <message>
        <source>System+</source>
        <translation>System+</translation>
    </message>
    <message>
        <source>Current staffline or system</source>
        <translation>Aktuelle Notenzeile oder System</translation>
    </message>
</context>
<context>
    <name>BVQtMidiConsoleChannelsWidget</name>
    <message>
        <source>Form</source>
        <translation>Formular</translation>
    </message>
    <message>
        <source>Track</source>
        <translation>Spur</translation>
    </message>
    <message>
        <source>Voice</source>
        <translation>Stimme</translation>
    </message>
    <message>
        <source>Part Name</source>
        <translation>Stimmenname</translation>
    </message>
    <message>
        <source>Chan.</source>
        <translation>Kan.</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>Lock</source>
        <translation>Sperre</translation>
    </message>
    <message>
        <source>Instrument</source>
        <translation>Instrument</translation>
    </message>
    <message>
        <source>Mute</source>
        <translation>Stumm</translation>
    </message>
    <message>
        <source>Solo</source>
        <translation>Solo</translation>
    </message>
    <message>
        <source>Volume</source>
        <translation>Lautstärke</translation>
    </message>
    <message>
        <source>Balance</source>
        <translation>Balance</translation>
    </message>
    <message>
        <source>Transp.</source>
        <translation>Transp.</translation>
    </message>
</context>
<context>
    <name>CCheckedMessageBox</name>
    <message>
        <source>Convert MIDI to ENF information</source>
        <translation>Hinweis: MIDI in ENF umwandeln</translation>
    </message>
    <message>
        <source>Convert MIDI data to a Brevisto document.
Or select EDIT &gt; Convert MIDI to ENF</source>
        <translation>MIDI-Daten in ein Brevisto-Dokument umwandeln.
Oder BEARBEITEN &gt; MIDI in ENF umwandeln wählen</translation>
    </message>
    <message>
        <source>Got it! Never show this dialog again</source>
        <translation>Verstanden! Diesen Dialog nie wieder anzeigen</translation>
    </message>
</context>
<context>
    <name>CMidiConsole</name>
    <message>
        <source>Midi Console</source>
        <translation>MIDI-Konsole</translation>
    </message>
    <message>
        <source>Set Default Tempo...</source>
        <translation>Standardtempo festlegen...</translation>
    </message>
    <message>
        <source>Current Tempo = </source>
        <translation>Aktuelles Tempo = </translation>
    </message>
    <message>
        <source>Restore Defaults</source>
        <translation>Standardwerte wiederherstellen</translation>
    </message>
    <message>
        <source>Transpose all:</source>
        <translation>Alles transponieren:</translation>
    </message>
    <message>
        <source>steps</source>
        <translation>Halbtöne</translation>
    </message>
    <message>
        <source>Master Volume</source>
        <translation>Gesamtlautstärke</translation>
    </message>
    <message>
        <source>Measure:Beat</source>
        <translation>Takt:Schlag</translation>
    </message>
</context>
<context>
    <name>CRecognitionDlg</name>
    <message>
        <source>Begin Recognition</source>
        <translation>Erkennung starten</translation>
    </message>
    <message>
        <source>Add Files to List...</source>
        <translation>Dateien zur Liste hinzufügen...</translation>
    </message>
    <message>
        <source>Remove Files from List</source>
        <translation>Dateien aus der Liste entfernen</translation>
    </message>
    <message>
        <source>Move Up</source>
        <translation>Nach oben</translation>
    </message>
    <message>
        <source>Move Down</source>
        <translation>Nach unten</translation>
    </message>
    <message>
        <source>Save As...</source>
        <translation>Speichern unter...</translation>
    </message>
    <message>
        <source>Group to Score-Part...</source>
        <translation>Zu Partiturstimme gruppieren...</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Vorschau</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>Optionen</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>English Dictionary</source>
        <translation>Englisches Wörterbuch</translation>
    </message>
    <message>
        <source>German Dictionary</source>
        <translation>Deutsches Wörterbuch</translation>
    </message>
    <message>
        <source>No Dictionary</source>
        <translation>Kein Wörterbuch</translation>
    </message>
    <message>
        <source>Recognize lyrics outside systems</source>
        <translation>Liedtexte außerhalb der Systeme erkennen</translation>
    </message>
    <message>
        <source>Suppress Chord Symbols</source>
        <translation>Akkordsymbole unterdrücken</translation>
    </message>
    <message>
        <source>Suppress Lyrics</source>
        <translation>Liedtexte unterdrücken</translation>
    </message>
    <message>
        <source>Supress Fingerings</source>
        <translation>Fingersätze unterdrücken</translation>
    </message>
    <message>
        <source>Tuplets</source>
        <translation>N-tolen</translation>
    </message>
    <message>
        <source>Limit to Triplets</source>
        <translation>Nur Triolen</translation>
    </message>
    <message>
        <source>Pedals</source>
        <translation>Pedale</translation>
    </message>
    <message>
        <source>Bowings</source>
        <translation>Bogenstriche</translation>
    </message>
    <message>
        <source>Hymnal Fonts</source>
        <translation>Gesangbuchschriften</translation>
    </message>
    <message>
        <source>Ossias</source>
        <translation>Ossias</translation>
    </message>
    <message>
        <source>Recognize tablature, percussion
and/or split systems (coda fragments)</source>
        <translation>Tabulatur, Schlagzeug
und/oder geteilte Systeme (Coda-Teile) erkennen</translation>
    </message>
    <message>
        <source>Convert 4-line staff to percussion</source>
        <translation>4-Linien-System in Schlagzeug umwandeln</translation>
    </message>
    <message>
        <source>Join Offset Voices</source>
        <translation>Versetzte Stimmen zusammenführen</translation>
    </message>
    <message>
        <source>Exactly aligned</source>
        <translation>Genau ausgerichtet</translation>
    </message>
    <message>
        <source>Within 1/8 of a notehead</source>
        <translation>Innerhalb 1/8 Notenkopf</translation>
    </message>
    <message>
        <source>Within 1/4 of a notehead</source>
        <translation>Innerhalb 1/4 Notenkopf</translation>
    </message>
    <message>
        <source>Within 1/2 of a notehead</source>
        <translation>Innerhalb 1/2 Notenkopf</translation>
    </message>
    <message>
        <source>Within 3/4 of a notehead</source>
        <translation>Innerhalb 3/4 Notenkopf</translation>
    </message>
    <message>
        <source>Part Linking</source>
        <translation>Stimmenverknüpfung</translation>
    </message>
    <message>
        <source>Add new parts to top</source>
        <translation>Neue Stimmen oben anfügen</translation>
    </message>
    <message>
        <source>Add new parts to bottom</source>
        <translation>Neue Stimmen unten anfügen</translation>
    </message>
    <message>
        <source>Fretboard Strings</source>
        <translation>Griffbrettsaiten</translation>
    </message>
    <message>
        <source>OCR Engine</source>
        <translation>Texterkennung</translation>
    </message>
    <message>
        <source>Simple OCR</source>
        <translation>Einfache Texterkennung</translation>
    </message>
    <message>
        <source>The pages could not be written.</source>
        <translation>Die Seiten konnten nicht geschrieben werden.</translation>
    </message>
    <message>
        <source>%1 pages could not be read and were left out.</source>
        <translation>%1 Seiten konnten nicht gelesen werden und wurden ausgelassen.</translation>
    </message>
</context>
</TS>
