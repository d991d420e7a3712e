<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en_US">
<context>
    <name>QObject</name>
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
        <source>&amp;About  ...</source>
        <translation>&amp;Über  ...</translation>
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
        <translation>&amp;Schließen</translation>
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
        <source>Abort</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Accelerando/descelerando properties</source>
        <translation>Accelerando/Decelerando-Eigenschaften</translation>
    </message>
    <message>
        <source>Access denied</source>
        <translation>Zugriff verweigert</translation>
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
        <source>Align symbols</source>
        <translation>Symbole ausrichten</translation>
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
        <source>Apply Auto-Spacing	Shift+A</source>
        <translation>Auto-Abstände anwenden	Shift+A</translation>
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
        <source>Auto-Beaming</source>
        <translation>Auto-Balken</translation>
    </message>
    <message>
        <source>Auto-Spacing</source>
        <translation>Auto-Abstände</translation>
    </message>
    <message>
        <source>Automatic Drum Track...</source>
        <translation>Automatische Schlagzeugspur...</translation>
    </message>
    <message>
        <source>Bad file path</source>
        <translation>Ungültiger Dateipfad</translation>
    </message>
    <message>
        <source>Beam notes</source>
        <translation>Noten balken</translation>
    </message>
    <message>
        <source>Begin recognition process
Recognition</source>
        <translation>Erkennungsvorgang starten
Erkennung</translation>
    </message>
    <message>
        <source>Brace</source>
        <translation>Geschweifte Klammer</translation>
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
        <source>Browse for Score</source>
        <translation>Partitur suchen</translation>
    </message>
    <message>
        <source>Brush tool
Brush</source>
        <translation>Pinselwerkzeug
Pinsel</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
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
        <source>Chagne file settings</source>
        <translation>Dateieinstellungen ändern</translation>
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
        <source>Check for &amp;Updates...</source>
        <translation>Nach &amp;Updates suchen...</translation>
    </message>
    <message>
        <source>Choose the width of the drawing line
Line Width</source>
        <translation>Breite der Zeichenlinie wählen
Linienbreite</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Close the active document
Close</source>
        <translation>Das aktive Dokument schließen
Schließen</translation>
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
        <source>Converting, please wait...</source>
        <translation>Konvertierung, bitte warten...</translation>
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
        <source>Create staff</source>
        <translation>Notenzeile erstellen</translation>
    </message>
    <message>
        <source>Crop selected area
Crop</source>
        <translation>Ausgewählten Bereich zuschneiden
Zuschneiden</translation>
    </message>
    <message>
        <source>Cu&amp;t</source>
        <translation>&amp;Ausschneiden</translation>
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
        <source>Default &amp;Tempo...</source>
        <translation>Standard&amp;tempo...</translation>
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
        <source>Delete Pa&amp;ge</source>
        <translation>Sei&amp;te löschen</translation>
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
        <source>Delete selection</source>
        <translation>Auswahl löschen</translation>
    </message>
    <message>
        <source>Delete staff</source>
        <translation>Notenzeile löschen</translation>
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
        <source>Discard</source>
        <translation>Verwerfen</translation>
    </message>
    <message>
        <source>Display full pages
Print Preview</source>
        <translation>Ganze Seiten anzeigen
Seitenansicht</translation>
    </message>
    <message>
        <source>Display program information, version number and copyright
About</source>
        <translation>Programminformationen, Versionsnummer und Copyright anzeigen
Info</translation>
    </message>
    <message>
        <source>Do Not Show</source>
        <translation>Nicht anzeigen</translation>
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
        <source>Do you want to open all converted pages in Brevisto&apos;s Image Editor before recognizing them?</source>
        <translation>Möchten Sie alle umgewandelten Seiten vor der Erkennung im Bildeditor von Brevisto öffnen?</translation>
    </message>
    <message>
        <source>Document Preferences...</source>
        <translation>Dokumenteinstellungen...</translation>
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
        <source>Dynamic symbol properties</source>
        <translation>Dynamikzeichen-Eigenschaften</translation>
    </message>
    <message>
        <source>Dynamics properties</source>
        <translation>Dynamik-Eigenschaften</translation>
    </message>
    <message>
        <source>ERROR</source>
        <translation>FEHLER</translation>
    </message>
    <message>
        <source>Edit &amp;Mode</source>
        <translation>Bearbeitungs&amp;modus</translation>
    </message>
    <message>
        <source>Edit object&apos;s shape and position</source>
        <translation>Form und Position des Objekts bearbeiten</translation>
    </message>
    <message>
        <source>Eighth</source>
        <translation>Achtel</translation>
    </message>
    <message>
        <source>Erase everything
Erase All</source>
        <translation>Alles löschen
Alles löschen</translation>
    </message>
    <message>
        <source>Erase the selection
Erase</source>
        <translation>Die Auswahl löschen
Löschen</translation>
    </message>
    <message>
        <source>Error Measures</source>
        <translation>Fehlerhafte Takte</translation>
    </message>
    <message>
        <source>Error during loading file: %1</source>
        <translation>Fehler beim Laden der Datei: %1</translation>
    </message>
    <message>
        <source>Error while opening MIDI file</source>
        <translation>Fehler beim Öffnen der MIDI-Datei</translation>
    </message>
    <message>
        <source>Event delta-time too big, track droped</source>
        <translation>Ereignis-Deltazeit zu groß, Spur verworfen</translation>
    </message>
    <message>
        <source>Facing</source>
        <translation>Doppelseite</translation>
    </message>
    <message>
        <source>File was not found</source>
        <translation>Die Datei wurde nicht gefunden</translation>
    </message>
    <message>
        <source>Find the specified text
Find</source>
        <translation>Den angegebenen Text suchen
Suchen</translation>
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
        <source>Flip selected stems</source>
        <translation>Ausgewählte Hälse umkehren</translation>
    </message>
    <message>
        <source>Floating &amp;Mini-Console...</source>
        <translation>Schwebende &amp;Mini-Konsole...</translation>
    </message>
    <message>
        <source>Format score</source>
        <translation>Partitur formatieren</translation>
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
        <source>Getting started</source>
        <translation>Erste Schritte</translation>
    </message>
    <message>
        <source>Go To...</source>
        <translation>Gehe zu...</translation>
    </message>
    <message>
        <source>Grand Staff</source>
        <translation>Akkolade</translation>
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
        <source>Hand tool
 Hand tool</source>
        <translation>Handwerkzeug
 Handwerkzeug</translation>
    </message>
    <message>
        <source>Horizontal</source>
        <translation>Horizontal</translation>
    </message>
    <message>
        <source>Ignore</source>
        <translation>Ignorieren</translation>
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
        <source>Importing file, please wait...</source>
        <translation>Datei wird importiert, bitte warten...</translation>
    </message>
    <message>
        <source>Incorrect file version</source>
        <translation>Falsche Dateiversion</translation>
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
        <source>Invert image
Invert</source>
        <translation>Bild invertieren
Invertieren</translation>
    </message>
    <message>
        <source>It appears you are trying to recognize an image in unsupported format.
Please convert the image to grayscale TIFF and try again.</source>
        <translation>Sie versuchen offenbar, ein Bild in einem nicht unterstützten Format zu erkennen.
Bitte wandeln Sie das Bild in ein Graustufen-TIFF um und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>Jukebox...</source>
        <translation>Jukebox...</translation>
    </message>
    <message>
        <source>Keyboard shortcuts</source>
        <translation>Tastenkürzel</translation>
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
        <source>Let&apos;s make music!</source>
        <translation>Lass uns Musik machen!</translation>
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
        <source>Loading file
%s
please wait...</source>
        <translation>Datei wird geladen
%s
bitte warten...</translation>
    </message>
    <message>
        <source>Long View</source>
        <translation>Endlosansicht</translation>
    </message>
    <message>
        <source>MESSAGE</source>
        <translation>MELDUNG</translation>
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
        <source>Margins</source>
        <translation>Ränder</translation>
    </message>
    <message>
        <source>Measure Numbers</source>
        <translation>Taktnummern</translation>
    </message>
    <message>
        <source>Memory</source>
        <translation>Speicher</translation>
    </message>
    <message>
        <source>Merge systems</source>
        <translation>Systeme zusammenführen</translation>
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
        <source>Move midi track</source>
        <translation>MIDI-Spur verschieben</translation>
    </message>
    <message>
        <source>Move note pitch/time</source>
        <translation>Tonhöhe/Zeit der Note verschieben</translation>
    </message>
    <message>
        <source>New &amp;MIDI</source>
        <translation>Neue &amp;MIDI</translation>
    </message>
    <message>
        <source>New E&amp;NF...</source>
        <translation>Neue E&amp;NF...</translation>
    </message>
    <message>
        <source>New Score</source>
        <translation>Neue Partitur</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>No error</source>
        <translation>Kein Fehler</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Keine</translation>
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
        <source>Nothing</source>
        <translation>Nichts</translation>
    </message>
    <message>
        <source>Nudge mode	Shift</source>
        <translation>Verschiebemodus	Shift</translation>
    </message>
    <message>
        <source>Number of Systems Found = %i system(s) found on %i pages&#13;
</source>
        <translation>Anzahl gefundener Systeme = %i System(e) auf %i Seiten gefunden&#13;
</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Open Brevisto file</source>
        <translation>Brevisto-Datei öffnen</translation>
    </message>
    <message>
        <source>Open Image Editor</source>
        <translation>Bildeditor öffnen</translation>
    </message>
    <message>
        <source>Open Super System</source>
        <translation>Supersystem öffnen</translation>
    </message>
    <message>
        <source>Open Event List View
Event List View</source>
        <translation>Ereignislisten-Ansicht öffnen
Ereignislisten-Ansicht</translation>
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
        <source>Open in Image Editor</source>
        <translation>Im Bildeditor öffnen</translation>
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
        <source>PDF to Tiff conversion failed.</source>
        <translation>Umwandlung von PDF in TIFF fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Page settings</source>
        <translation>Seiteneinstellungen</translation>
    </message>
    <message>
        <source>Part &amp;Linking...</source>
        <translation>Stimmen&amp;verknüpfung...</translation>
    </message>
    <message>
        <source>Part Names</source>
        <translation>Stimmennamen</translation>
    </message>
    <message>
        <source>Part Numbers</source>
        <translation>Stimmennummern</translation>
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
        <source>Percent</source>
        <translation>Prozent</translation>
    </message>
    <message>
        <source>Percussion Map...</source>
        <translation>Schlagzeugbelegung...</translation>
    </message>
    <message>
        <source>Pitch</source>
        <translation>Tonhöhe</translation>
    </message>
    <message>
        <source>Play as written</source>
        <translation>Wie notiert spielen</translation>
    </message>
    <message>
        <source>Play-Pause	Space</source>
        <translation>Wiedergabe/Pause	Leertaste</translation>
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
        <source>Playback Console...</source>
        <translation>Wiedergabekonsole...</translation>
    </message>
    <message>
        <source>Please Wait...</source>
        <translation>Bitte warten...</translation>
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
        <source>Please enter text shorter than %1 characters</source>
        <translation>Bitte geben Sie einen Text mit weniger als %1 Zeichen ein</translation>
    </message>
    <message>
        <source>Please use EDIT &gt; Select All. Then apply.</source>
        <translation>Bitte BEARBEITEN &gt; Alles auswählen verwenden und dann anwenden.</translation>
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
        <source>Printing, please wait...</source>
        <translation>Druckvorgang, bitte warten...</translation>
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
        <source>Program Preferences...</source>
        <translation>Programmeinstellungen...</translation>
    </message>
    <message>
        <source>Properties</source>
        <translation>Eigenschaften</translation>
    </message>
    <message>
        <source>Quarter</source>
        <translation>Viertel</translation>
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
        <source>Recent ENF Files</source>
        <translation>Zuletzt geöffnete ENF-Dateien</translation>
    </message>
    <message>
        <source>Recognition</source>
        <translation>Erkennung</translation>
    </message>
    <message>
        <source>Recognition failed for page </source>
        <translation>Erkennung fehlgeschlagen für Seite </translation>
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
        <source>RecognizeChords: Not enough memory.</source>
        <translation>Akkorderkennung: Nicht genügend Speicher.</translation>
    </message>
    <message>
        <source>RecognizeSigns: Not enough memory.</source>
        <translation>Zeichenerkennung: Nicht genügend Speicher.</translation>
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
        <source>Relink parts</source>
        <translation>Stimmen neu verknüpfen</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Remove alt repeat</source>
        <translation>Wiederholungsklammer entfernen</translation>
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
        <source>Remove tempo mark</source>
        <translation>Tempobezeichnung entfernen</translation>
    </message>
    <message>
        <source>Remove useless clefs</source>
        <translation>Überflüssige Schlüssel entfernen</translation>
    </message>
    <message>
        <source>Repeat the last action
Repeat</source>
        <translation>Die letzte Aktion wiederholen
Wiederholen</translation>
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
        <source>Reset to Factory Settings...</source>
        <translation>Auf Werkseinstellungen zurücksetzen...</translation>
    </message>
    <message>
        <source>Restore Defa&amp;ult Voices</source>
        <translation>Standard&amp;stimmen wiederherstellen</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Wiederholen</translation>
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
        <source>S&amp;wing</source>
        <translation>S&amp;wing</translation>
    </message>
    <message>
        <source>Save &amp;As...</source>
        <translation>Speichern &amp;unter...</translation>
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
        <source>Save changes to %1?</source>
        <translation>Änderungen an %1 speichern?</translation>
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
        <source>Saving file, please wait...</source>
        <translation>Datei wird gespeichert, bitte warten...</translation>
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
        <source>Scanner not ready.</source>
        <translation>Scanner nicht bereit.</translation>
    </message>
    <message>
        <source>Score &amp;Header...</source>
        <translation>Partitur&amp;kopf...</translation>
    </message>
    <message>
        <source>Score Properties...</source>
        <translation>Partitur-Eigenschaften...</translation>
    </message>
    <message>
        <source>Search by keyword</source>
        <translation>Suche nach Stichwort</translation>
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
        <source>Select automatic drum track for ENF.
Drum Pattern</source>
        <translation>Automatische Schlagzeugspur für ENF auswählen.
Schlagzeugmuster</translation>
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
        <source>Selection &amp;Mode</source>
        <translation>Auswahl&amp;modus</translation>
    </message>
    <message>
        <source>Selection tool
Select</source>
        <translation>Auswahlwerkzeug
Auswählen</translation>
    </message>
    <message>
        <source>Set Play &amp;Range...</source>
        <translation>Wiedergabe&amp;bereich festlegen...</translation>
    </message>
    <message>
        <source>Set default tempo</source>
        <translation>Standardtempo festlegen</translation>
    </message>
    <message>
        <source>Set lyric</source>
        <translation>Liedtext festlegen</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>Anzeigen</translation>
    </message>
    <message>
        <source>Show / hide measure</source>
        <translation>Takt ein-/ausblenden</translation>
    </message>
    <message>
        <source>Show or hide the Mini Console
Toggle Mini Console</source>
        <translation>Mini-Konsole ein- oder ausblenden
Mini-Konsole ein/aus</translation>
    </message>
    <message>
        <source>Show or hide the status bar
Toggle StatusBar</source>
        <translation>Statusleiste ein- oder ausblenden
Statusleiste ein/aus</translation>
    </message>
    <message>
        <source>Show or hide the toolbar
Toggle ToolBar</source>
        <translation>Symbolleiste ein- oder ausblenden
Symbolleiste ein/aus</translation>
    </message>
    <message>
        <source>Show/Hide Playback Console
Playback Console</source>
        <translation>Wiedergabekonsole ein-/ausblenden
Wiedergabekonsole</translation>
    </message>
    <message>
        <source>Sixteenth</source>
        <translation>Sechzehntel</translation>
    </message>
    <message>
        <source>Slur properties</source>
        <translation>Bogen-Eigenschaften</translation>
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
        <source>Split Voices	H</source>
        <translation>Stimmen trennen	H</translation>
    </message>
    <message>
        <source>Split screen</source>
        <translation>Geteilter Bildschirm</translation>
    </message>
    <message>
        <source>Split voices</source>
        <translation>Stimmen trennen</translation>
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
        <source>Start scanning
Scan</source>
        <translation>Scannen starten
Scannen</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stopp</translation>
    </message>
    <message>
        <source>Swap stems</source>
        <translation>Hälse tauschen</translation>
    </message>
    <message>
        <source>Switches between voice mode
Voice Visibility</source>
        <translation>Wechselt den Stimmenmodus
Stimmensichtbarkeit</translation>
    </message>
    <message>
        <source>Sync&amp;hronize</source>
        <translation>Wenn aktiviert, zeigen alle Ansichten denselben Zeitbereich</translation>
    </message>
    <message>
        <source>System</source>
        <translation>System</translation>
    </message>
    <message>
        <source>System manager changes</source>
        <translation>Änderungen im System-Manager</translation>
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
        <source>Task Window...</source>
        <translation>Aufgabenfenster...</translation>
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
        <source>The directory is full</source>
        <translation>Das Verzeichnis ist voll</translation>
    </message>
    <message>
        <source>The disk is full</source>
        <translation>Der Datenträger ist voll</translation>
    </message>
    <message>
        <source>The end of file occured</source>
        <translation>Das Dateiende wurde erreicht</translation>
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
        <source>The file is unnamed</source>
        <translation>Die Datei hat keinen Namen</translation>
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
        <source>Tick Number</source>
        <translation>Ticknummer</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Zeit</translation>
    </message>
    <message>
        <source>Too many files are opened</source>
        <translation>Zu viele Dateien geöffnet</translation>
    </message>
    <message>
        <source>Trill properties</source>
        <translation>Triller-Eigenschaften</translation>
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
        <source>Unknown error</source>
        <translation>Unbekannter Fehler</translation>
    </message>
    <message>
        <source>Unknown file format.</source>
        <translation>Unbekanntes Dateiformat.</translation>
    </message>
    <message>
        <source>Untitled</source>
        <translation>Unbenannt</translation>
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
        <source>Vertical</source>
        <translation>Vertikal</translation>
    </message>
    <message>
        <source>Vertical alignment</source>
        <translation>Vertikale Ausrichtung</translation>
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
        <source>WARNING</source>
        <translation>WARNUNG</translation>
    </message>
    <message>
        <source>Whole</source>
        <translation>Ganze</translation>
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
        <source>Yes</source>
        <translation>Ja</translation>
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
        <source>major</source>
        <translation>Dur</translation>
    </message>
    <message>
        <source>minor</source>
        <translation>Moll</translation>
    </message>
    <message>
        <source>untitled</source>
        <translation>unbenannt</translation>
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
</TS>
