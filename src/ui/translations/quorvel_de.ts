<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- The window's platform texts as the German platform shows them, used
     under a German locale. The window's own texts are English everywhere;
     a full translation adds their messages here, or a file per language. -->
<TS version="2.1" language="de" sourcelanguage="en">
<context>
    <name>ConfirmationBox</name>
    <message>
        <source>Confirm</source>
        <translation>Bestätigung</translation>
    </message>
    <message>
        <source>&amp;Yes</source>
        <translation>&amp;Ja</translation>
    </message>
    <message>
        <source>&amp;No</source>
        <translation>&amp;Nein</translation>
    </message>
</context>
<context>
    <name>SettingsStore</name>
    <message>
        <source>Invalid data type for &apos;%1&apos;</source>
        <translation>Ungültiger Datentyp für &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Failed to create key %1</source>
        <translation>Erzeugung von Schlüssel %1 misslungen</translation>
    </message>
    <message>
        <source>Failed to set data for &apos;%1&apos;</source>
        <translation>Fehler beim Setzen der Daten für &apos;%1&apos;</translation>
    </message>
</context>
</TS>
