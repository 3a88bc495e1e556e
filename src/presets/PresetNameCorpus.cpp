#include "presets/PresetNameGenerator.h"

namespace tessaron
{

namespace
{
    // Example phrases the name generator learns from, one a line: invented words and names, words
    // for colours, weather, places, craft, instruments and sounds, and short titles.
    constexpr const char* phrases = R"PHRASES(
Amberlight
Quillion
Vellum
Sorrowind
Brasswick
Halcyon
Murmuration
Thistledown
Cobaltine
Ferrowave
Glimmerhold
Nocturne
Embergrain
Saltmarsh
Lanternfish
Drizzleworth
Quartzling
Velvetine
Tidewater
Hollowmere
Ashgrove
Frostbloom
Marrowlight
Skylark
Tanglewood
Obsidia
Pewter
Rustbelt
Lumen
Zephyrine
Gossamer
Mistral
Sirocco
Borealis
Aurelian
Petrichor
Solstice
Equinox
Meridian
Parallax
Penumbra
Umbra
Corona
Nebulous
Quasar
Pulsaria
Starling
Kestrel
Heron
Wrenfield
Magpie
Osprey
Albatross
Cormorant
Nightjar
Whippoorwill
Bramble
Hawthorn
Juniper
Larchwood
Willowisp
Mosswork
Fernlight
Lichen
Sporeling
Mycelia
Rootbound
Seedling
Pollenfall
Honeycomb
Beeswax
Clover
Marigold
Foxglove
Nightshade
Belladonna
Wormwood
Anise
Cardamom
Saffron
Turmeric
Cinnabar
Vermilion
Ochre
Umber
Sepia
Indigo
Cerulean
Viridian
Celadon
Chartreuse
Magenta
Carmine
Crimsonfall
Scarletta
Ivory
Alabaster
Onyx
Jasper
Garnet
Tourmaline
Opaline
Moonstone
Sunstone
Bloodstone
Flintlock
Graphite
Basalt
Granite
Marble
Sandstone
Shale
Slateblue
Coalface
Cinder
Ember
Kindling
Tinder
Wildfire
Backdraft
Firefly
Glowworm
Candlewick
Tallow
Lantern
Beacon
Lighthouse
Harbour
Jetty
Wharf
Quayside
Breakwater
Riptide
Undertow
Maelstrom
Whirlpool
Eddy
Ripple
Wavelet
Swell
Breaker
Spindrift
Seafoam
Brine
Kelpie
Selkie
Mermaid
Siren
Nereid
Triton
Leviathan
Kraken
Abyssal
Benthic
Pelagic
Trench
Fathom
Sounding
Plumbline
Anchor
Mooring
Driftwood
Flotsam
Jetsam
Shipwreck
Lighter
Barge
Clipper
Schooner
Brigantine
Galleon
Frigate
Corvette
Dinghy
Coracle
Canoe
Kayak
Paddlewheel
Steamboat
Rivermouth
Estuary
Delta
Floodplain
Oxbow
Meander
Tributary
Wellspring
Fountainhead
Cascade
Waterfall
Rapids
Shallows
Sandbar
Dune
Oasis
Mirage
Caravan
Nomad
Wanderer
Pilgrim
Voyager
Pathfinder
Waymark
Cairn
Menhir
Dolmen
Monolith
Obelisk
Ziggurat
Pyramid
Sphinx
Colossus
Acropolis
Amphora
Mosaic
Fresco
Tapestry
Brocade
Damask
Chiffon
Taffeta
Organza
Muslin
Linen
Burlap
Tweed
Corduroy
Flannel
Cashmere
Mohair
Alpaca
Angora
Merino
Spindle
Bobbin
Loom
Shuttle
Thimble
Needlepoint
Crochet
Macrame
Origami
Papercut
Woodcut
Linocut
Etching
Aquatint
Lithograph
Monotype
Palimpsest
Manuscript
Scroll
Codex
Folio
Quarto
Octavo
Vellichor
Inkwell
Quill
Nib
Blotter
Sealing
Signet
Monogram
Cipher
Enigma
Riddle
Conundrum
Labyrinth
Maze
Warren
Burrow
Den
Lair
Hideaway
Hermitage
Sanctum
Cloister
Chapel
Crypt
Catacomb
Ossuary
Reliquary
Chalice
Censer
Thurible
Vespers
Matins
Compline
Lauds
Evensong
Plainchant
Cantor
Choirloft
Organum
Descant
Fauxbourdon
Madrigal
Motet
Carol
Lullaby
Serenade
Aubade
Barcarolle
Berceuse
Nocturnal
Rhapsody
Fantasia
Toccata
Fugue
Canon
Chaconne
Passacaglia
Sarabande
Gigue
Gavotte
Minuet
Bourree
Pavane
Galliard
Allemande
Courante
Tarantella
Bolero
Habanera
Tango
Milonga
Samba
Bossa
Cumbia
Mambo
Rumba
Calypso
Soca
Zouk
Highlife
Afrobeat
Dancehall
Dub
Skank
Ragtime
Boogie
Shuffle
Swingtime
Bebop
Hardbop
Cool
Modal
Fusion
Acid
Jungle
Breakbeat
Garage
Grime
Dubstep
Techno
House
Trance
Ambient
Drone
Noise
Glitch
Granular
Spectral
Harmonic
Partial
Overtone
Undertone
Formant
Vowel
Consonant
Sibilant
Fricative
Plosive
Glottal
Nasal
Labial
Dental
Chorale
Anthem
Hymnal
Psalm
Canticle
Requiem
Elegy
Threnody
Lament
Dirge
Keening
Wailing
Mourning
Solace
Reverie
Daydream
Slumber
Somnolence
Drowsy
Lucid
Hypnagogia
Oneiric
Phantasm
Apparition
Specter
Wraith
Phantom
Ghostlight
Willowlight
Shade
Revenant
Banshee
Poltergeist
Golem
Homunculus
Chimera
Griffin
Basilisk
Wyvern
Drake
Hydra
Manticore
Cockatrice
Phoenix
Roc
Thunderbird
Djinn
Efreet
Sylph
Undine
Salamander
Gnome
Kobold
Goblin
Hobgoblin
Brownie
Pixie
Sprite
Nymph
Dryad
Faun
Satyr
Centaur
Minotaur
Cyclops
Titan
Giantsbane
Trollbridge
Ogre
Wendigo
Yeti
Sasquatch
Bunyip
Tatzelwurm
Lindworm
Jotun
Valkyrie
Einherjar
Ragnarok
Yggdrasil
Bifrost
Asgard
Midgard
Niflheim
Muspel
Elysium
Arcadia
Avalon
Lyonesse
Hyperborea
Lemuria
Atlantis
Shangrila
Eldorado
Xanadu
Utopia
Dystopia
Arcology
Megacity
Sprawl
Neonlit
Chromed
Cybernetic
Android
Cyborg
Replicant
Automaton
Clockwork
Gearwheel
Cogsworth
Escapement
Pendulum
Balancewheel
Mainspring
Hairspring
Tourbillon
Chronometer
Sextant
Astrolabe
Orrery
Armillary
Telescope
Periscope
Kaleidoscope
Stereoscope
Zoetrope
Praxinoscope
Phenakistoscope
Magiclantern
Camera
Obscura
Daguerre
Tintype
Cyanotype
Negative
Darkroom
Exposure
Aperture
Shutter
Focus
Bokeh
Vignette
Grainfield
Halide
Emulsion
Developer
Fixer
Enlarger
Contact
Proofsheet
Filmstrip
Reel
Spool
Cassette
Cartridge
Vinyl
Shellac
Lacquer
Acetate
Wirerecorder
Tapeloop
Reeltoreel
Dictaphone
Gramophone
Phonograph
Wurlitzer
Jukebox
Radiogram
Wireless
Crystalset
Transistor
Valve
Triode
Pentode
Magnetron
Klystron
Thyratron
Nixie
Dekatron
Oscilloscope
Spectrograph
Seismograph
Barograph
Hygrometer
Anemometer
Weathervane
Windsock
Lightning
Thunderhead
Cumulus
Cirrus
Stratus
Nimbus
Altocumulus
Mammatus
Lenticular
Noctilucent
Haze
Smog
Fogbank
Drizzle
Sleet
Hail
Graupel
Rime
Hoarfrost
Permafrost
Glacier
Iceberg
Floe
Crevasse
Moraine
Tundra
Taiga
Steppe
Prairie
Savanna
Veldt
Pampas
Outback
Badlands
Mesa
Butte
Canyon
Gorge
Ravine
Chasm
Gulch
Arroyo
Wadi
Fjord
Sound
Inlet
Lagoon
Atoll
Reef
Shoal
Skerry
Islet
Archipelago
Peninsula
Isthmus
Headland
Promontory
Cliffside
Escarpment
Plateau
Highland
Moorland
Heath
Fenland
Bog
Quagmire
Marshland
Bayou
Everglade
Mangrove
Rainforest
Canopy
Understory
Thicket
Copse
Spinney
Grove
Orchard
Vineyard
Hopfield
Meadow
Pasture
Paddock
Hayloft
Granary
Silo
Windmill
Watermill
Millstone
Threshing
Harvest
Gleaning
Sheaf
Stubble
Furrow
Ploughshare
Scythe
Sickle
Pitchfork
Hoe
Trowel
Spade
Shovel
Mattock
Pickaxe
Chisel
Gouge
Rasp
Plane
Lathe
Anvil
Forge
Bellows
Crucible
Ingot
Smelter
Foundry
Kiln
Furnace
Hearth
Chimney
Flue
Smokestack
Soot
Ashes
Charcoal
Brimstone
Sulphur
Mercury
Quicksilver
Antimony
Bismuth
Cobalt
Nickel
Tungsten
Titanium
Chromium
Vanadium
Molybdenum
Iridium
Osmium
Palladium
Rhodium
Platinum
Argent
Aurum
Plumbum
Stannum
Cuprum
Ferrum
Zincite
Galena
Pyrite
Malachite
Azurite
Lapis
Turquoise
Chrysocolla
Amethyst
Citrine
Topaz
Peridot
Beryl
Emerald
Aquamarine
Sapphire
Ruby
Spinel
Zircon
Diamond
Carbonado
Jet
Amber
Copal
Coral
Pearl
Nacre
Mother
Abalone
Conch
Cowrie
Nautilus
Ammonite
Trilobite
Fossil
Relic
Artifact
Heirloom
Keepsake
Trinket
Bauble
Curio
Oddity
Whatnot
Thingamajig
Doohickey
Gizmo
Gadget
Widget
Contraption
Apparatus
Mechanism
Engine
Turbine
Dynamo
Generator
Alternator
Capacitor
Inductor
Resistor
Varistor
Thermistor
Diode
Rectifier
Oscillator
Resonator
Modulator
Demodulator
Mixer
Filter
Phaser
Flanger
Chorus
Vibrato
Tremolo
Portamento
Glissando
Legato
Staccato
Pizzicato
Spiccato
Tremolando
Sforzando
Crescendo
Diminuendo
Morendo
Smorzando
Rallentando
Accelerando
Rubato
Fermata
Caesura
Coda
Refrain
Chorusline
Bridge
Middle
Outro
Intro
Prelude
Overture
Interlude
Intermezzo
Entracte
Postlude
Epilogue
Prologue
Chapter
Verse
Stanza
Couplet
Quatrain
Sonnet
Villanelle
Haiku
Tanka
Ghazal
Rondeau
Ballade
Ode
Epic
Saga
Edda
Chronicle
Almanac
Bestiary
Herbarium
Lapidary
Grimoire
Spellbook
Incantation
Invocation
Conjuring
Summoning
Enchantment
Glamour
Hex
Jinx
Curse
Blessing
Benediction
Talisman
Amulet
Charm
Fetish
Totem
Idol
Effigy
Mannequin
Marionette
Puppet
Ventriloquist
Harlequin
Pierrot
Columbine
Pantaloon
Punchinello
Jester
Fool
Trickster
Rogue
Scoundrel
Rascal
Vagabond
Drifter
Hobo
Tramp
Rover
Gypsy
Bohemian
Beatnik
Hipster
Dandy
Fop
Flaneur
Aesthete
Dilettante
Virtuoso
Maestro
Prodigy
Savant
Sage
Oracle
Seer
Prophet
Sibyl
Augur
Haruspex
Diviner
Dowser
Astrologer
Alchemist
Apothecary
Herbalist
Tinker
Cobbler
Cooper
Wheelwright
Chandler
Fletcher
Bowyer
Tanner
Weaver
Dyer
Fuller
Glazier
Mason
Joiner
Thatcher
Smith
Farrier
Ostler
Drover
Shepherd
Swineherd
Goatherd
Gooseherd
Falconer
Huntsman
Gamekeeper
Poacher
Trapper
Ranger
Warden
Sentinel
Watchman
Lookout
Vigil
Nightwatch
Curfew
Tollgate
Turnpike
Crossroads
Milestone
Signpost
Wayfarer
Roadside
Hedgerow
Cartwheel
Wagonwheel
Buckboard
Stagecoach
Hansom
Phaeton
Landau
Brougham
Carriage
Sleigh
Toboggan
Bobsled
Skiff
Punt
Gondola
Vaporetto
Funicular
Cablecar
Tramline
Trolleybus
Monorail
Zeppelin
Dirigible
Blimp
Balloon
Glider
Biplane
Triplane
Seaplane
Autogyro
Rocket
Satellite
Sputnik
Orbiter
Lander
Rover
Probe
Capsule
Module
Airlock
Hatchway
Porthole
Bulkhead
Gantry
Launchpad
Countdown
Liftoff
Apogee
Perigee
Aphelion
Perihelion
Zenith
Nadir
Horizon
Skyline
Twilight
Gloaming
Dusk
Sundown
Sunset
Afterglow
Moonrise
Midnight
Witching
Smallhours
Predawn
Daybreak
Sunrise
Morningtide
Noonday
Siesta
Teatime
Eventide
Nightfall
Starfall
Moonfall
Cometfall
Meteor
Bolide
Fireball
Asteroid
Planetoid
Comet
Coma
Nucleus
Tailwind
Solarwind
Magnetar
Pulsar
Blazar
Nova
Supernova
Hypernova
Kilonova
Nebula
Cluster
Galaxy
Spiral
Elliptical
Lenticule
Voidspace
Filament
Wall
Supercluster
Cosmos
Universe
Multiverse
Omniverse
Singularity
Horizonline
Wormhole
Tesseract
Hypercube
Manifold
Torus
Moebius
Klein
Fractal
Mandelbrot
Julia
Attractor
Lorenz
Rossler
Henon
Strange
Chaos
Entropy
Enthalpy
Inertia
Momentum
Impulse
Velocity
Gravity
Levity
Buoyancy
Viscosity
Turbulence
Laminar
Vortex
Cyclone
Anticyclone
Typhoon
Hurricane
Tornado
Waterspout
Dustdevil
Haboob
Simoom
Chinook
Foehn
Bora
Levanter
Tramontane
Harmattan
Khamsin
Williwaw
Squall
Gale
Tempest
Storm
Monsoon
Deluge
Torrent
Cloudburst
Downpour
Shower
Sprinkle
Mizzle
Dew
Condensation
Vapour
Steam
Mist
Cloudland
Skyward
Upward
Onward
Homeward
Seaward
Leeward
Windward
Starboard
Larboard
Aftdeck
Foredeck
Crowsnest
Yardarm
Bowsprit
Figurehead
Keel
Rudder
Tiller
Helm
Compass
Binnacle
Logbook
Chart
Atlas
Globe
Gazetteer
Cartograph
Surveyor
Theodolite
Plumbob
Spiritlevel
Bevel
Setsquare
Protractor
Calipers
Micrometer
Vernier
Gauge
Dial
Needle
Pointer
Knob
Fader
Slider
Toggle
Switch
Button
Lever
Crank
Handle
Pulley
Winch
Windlass
Capstan
Derrick
Crane
Hoist
Jack
Ratchet
Pawl
Sprocket
Flywheel
Camshaft
Crankshaft
Piston
Cylinder
Carburettor
Sparkplug
Magneto
Distributor
Manifolds
Exhaust
Muffler
Silencer
Baffle
Damper
Sordino
Mute
Hush
Whisper
Murmur
Mumble
Susurrus
Rustle
Crackle
Sizzle
Fizz
Hiss
Buzz
Hum
Drone
Thrum
Throb
Pulse
Heartbeat
Tick
Tock
Chime
Ding
Dong
Clang
Clank
Clunk
Thud
Thump
Boom
Rumble
Grumble
Growl
Snarl
Roar
Howl
Yowl
Shriek
Screech
Squeal
Squeak
Chirp
Tweet
Warble
Trill
Twitter
Cheep
Peep
Coo
Caw
Croak
Ribbit
Quack
Honk
Bray
Neigh
Whinny
Bleat
Baa
Moo
Low
Bellow
Trumpet
Bugle
Clarion
Fanfare
Flourish
Tucket
Sennet
Alarum
Tocsin
Klaxon
Siren
Foghorn
Whistle
Piccolo
Fife
Recorder
Ocarina
Panpipe
Shakuhachi
Bansuri
Duduk
Zurna
Shawm
Crumhorn
Sackbut
Cornett
Serpent
Ophicleide
Euphonium
Sousaphone
Helicon
Flugelhorn
Cornetto
Trombone
Tuba
Bassoon
Contrabassoon
Oboe
Cor
Clarinet
Saxophone
Harmonium
Accordion
Concertina
Bandoneon
Melodica
Harmonica
Kazoo
Jawharp
Didgeridoo
Alphorn
Conch
Lute
Theorbo
Archlute
Cittern
Gittern
Mandolin
Mandola
Bouzouki
Balalaika
Domra
Oud
Saz
Sitar
Sarod
Veena
Tanpura
Sarangi
Esraj
Erhu
Pipa
Guzheng
Koto
Shamisen
Biwa
Kayagum
Dulcimer
Cimbalom
Santur
Zither
Psaltery
Autoharp
Harp
Lyre
Kithara
Kora
Ngoni
Valiha
Mbira
Kalimba
Balafon
Marimba
Xylophone
Vibraphone
Glockenspiel
Celesta
Carillon
Handbell
Cowbell
Agogo
Claves
Guiro
Cabasa
Maracas
Shekere
Rainstick
Thundersheet
Windmachine
Waterphone
Theremin
Ondes
Trautonium
Mellotron
Chamberlin
Clavioline
Novachord
Hammond
Rhodes
Wurli
Clavinet
Harpsichord
Virginal
Spinet
Clavichord
Fortepiano
Pianola
Calliope
Orchestrion
Musicbox
Cylinderbox
Steamorgan
Fairground
Carousel
Merrygoround
Helterskelter
Ferriswheel
Rollercoaster
Ghosttrain
Hallofmirrors
Funhouse
Bigtop
Ringmaster
Tightrope
Trapeze
Juggler
Acrobat
Contortionist
Stiltwalker
Firebreather
Swordswallower
Strongman
Clown
Mime
Busker
Troubadour
Minstrel
Bard
Skald
Griot
Jongleur
Trouvere
Minnesinger
Meistersinger
Balladeer
Crooner
Chanteuse
Diva
Soprano
Mezzo
Contralto
Countertenor
Tenor
Baritone
Basso
Profundo
Falsetto
Belcanto
Coloratura
Aria
Recitative
Cavatina
Cabaletta
Libretto
Opera
Operetta
Zarzuela
Singspiel
Masque
Pageant
Tableau
Diorama
Panorama
Cyclorama
Backdrop
Proscenium
Limelight
Footlights
Spotlight
Curtain
Encore
Ovation
Applause
Bravura
Finale
Denouement
Catharsis
Epiphany
Revelation
Apocalypse
Genesis
Exodus
Odyssey
Iliad
Aeneid
Argonaut
Golden
Fleece
Minotaurus
Icarus
Daedalus
Prometheus
Pandora
Persephone
Demeter
Hecate
Nyx
Erebus
Tartarus
Hades
Styx
Lethe
Acheron
Charon
Cerberus
Orpheus
Eurydice
Narcissus
Echo
Calliope
Clio
Erato
Euterpe
Melpomene
Polyhymnia
Terpsichore
Thalia
Urania
Muse
Zarovine
Kelmora
Vashtoro
Quenlith
Brivane
Sollemar
Tavishorn
Morwenna
Eldrith
Calvenor
Yssandre
Orvalis
Threnwick
Dunmirra
Haskeloth
Ilvareth
Jorundel
Kestamire
Lorvane
Mirethorn
Nalvessa
Ostrakel
Pellinor
Quorimand
Rethwyn
Sarkovel
Tollemund
Ulvarine
Vespertil
Wystellan
Xandrimor
Ymberlyn
Zolvanne
Aurivel
Belthorne
Corvessa
Drenmoor
Eskavel
Falmirra
Gorvath
Heldric
Isobrand
Jessamor
Kalvora
Lysandrel
Marrowin
Nimbrel
Orrindale
Pemberwick
Quillane
Rovasco
Skellig
Tarvendor
Ursoline
Vallorin
Wendlebrook
Xyrith
Yarrowmere
Zenthrope
Amaranthe
Brisolde
Cassivane
Dellamore
Embrisk
Fionnor
Galloweth
Hyrandel
Ilmarin
Jovanthe
Kirrowen
Lathmere
Morvalen
Nestrelle
Oberlin
Pyrrhane
Quintessa
Ravelloch
Sundermere
Tessivale
Umbrielle
Veshkara
Wrenlocke
Xanthippe
Ysolde
Zarabeth
Glintwhistle
Mothwing
Duskfeather
Rimeshard
Cloudspire
Stormglass
Tidecaller
Starweaver
Moonwhisper
Sunforge
Emberheart
Frostvein
Ironbark
Stonesong
Windchime
Rainshadow
Thornveil
Ashenveil
Silverthread
Goldleaf
Copperwire
Brassbound
Glasswing
Paperlantern
Inkblot
Smokering
Dreamcatcher
Nightingale
Sparrowhawk
Dragonfly
Damselfly
Mayfly
Cicada
Cricket
Katydid
Locust
Mantis
Beetle
Scarab
Weevil
Ladybird
Bumblebee
Hornet
Wasp
Moth
Butterfly
Chrysalis
Cocoon
Larva
Pupa
Imago
Metamorph
Tadpole
Newt
Axolotl
Gecko
Iguana
Chameleon
Komodo
Tortoise
Terrapin
Turtle
Seahorse
Pipefish
Cuttlefish
Octopus
Squid
Jellyfish
Anemone
Urchin
Starfish
Sandollar
Barnacle
Limpet
Periwinkle
Whelk
Mussel
Oyster
Scallop
Clam
Cockle
Lobster
Crayfish
Krill
Plankton
Diatom
Radiolaria
Foraminifera
Coccolith
Algae
Seaweed
Wrack
Bladder
Kombu
Nori
Dulse
Laver
Samphire
Sorrel
Purslane
Chicory
Endive
Rocket
Watercress
Nasturtium
Borage
Lovage
Chervil
Tarragon
Dill
Fennel
Caraway
Coriander
Cumin
Nigella
Sumac
Za
Harissa
Chipotle
Habanero
Jalapeno
Paprika
Cayenne
Pepperoni
Peppercorn
Allspice
Clove
Nutmeg
Mace
Cinnamon
Cassia
Vanilla
Tonka
Benzoin
Frankincense
Myrrh
Sandalwood
Cedarwood
Vetiver
Patchouli
Oakmoss
Labdanum
Ambergris
Musk
Civet
Castoreum
Oudwood
Agarwood
Rosewood
Ebony
Mahogany
Teak
Walnut
Chestnut
Hazel
Beech
Birch
Aspen
Poplar
Alder
Elder
Rowan
Yew
Holly
Ivy
Mistletoe
Laurel
Myrtle
Olive
Cypress
Sequoia
Redwood
Baobab
Banyan
Mangrove
Tamarind
Acacia
Mimosa
Wisteria
Jasmine
Gardenia
Magnolia
Camellia
Peony
Lotus
Waterlily
Orchid
Iris
Lily
Tulip
Daffodil
Narcissa
Crocus
Snowdrop
Bluebell
Primrose
Cowslip
Violet
Pansy
Lavender
Rosemary
Thyme
Sage
Basil
Oregano
Marjoram
Mint
Spearmint
Peppermint
Lemongrass
Verbena
Chamomile
Yarrow
Tansy
Mugwort
Valerian
Henbane
Mandrake
Hemlock
Aconite
Monkshood
Larkspur
Delphinium
Lupin
Hollyhock
Foxtail
Bulrush
Cattail
Reedbed
Sedge
Rush
Bracken
Heather
Gorse
Broom
Furze
Thistle
Nettle
Dock
Burdock
Dandelion
Buttercup
Daisy
Poppy
Cornflower
Chicory
Teasel
Knapweed
Scabious
Campion
Catchfly
Stitchwort
Speedwell
Eyebright
Bedstraw
Cleavers
Goosegrass
Amber Tide
Glass Orchard
Hollow Moon
Velvet Static
Copper Rain
Silent Foundry
Paper Comet
Iron Lullaby
Dust Cathedral
Salt Lantern
Frozen Carousel
Distant Beacon
Rusted Halo
Silver Marsh
Neon Harbour
Ghost Orchard
Lunar Tidepool
Cinder Waltz
Ashen Choir
Broken Compass
Sleepy Engine
Tangled Wires
Midnight Bakery
Crystal Furnace
Woolen Sky
Liquid Brass
Marble Rain
Opal Drift
Quiet Thunder
Restless Valley
Sunken Bells
Wandering Oboe
Cobalt Hymn
Feral Clockwork
Gilded Fog
Heavy Petals
Ivory Static
Jade Pulse
Kinetic Lace
Lost Satellite
Mossy Circuit
Nimble Ghost
Orange Fathom
Pale Ember
Quartz Garden
Rainy Terminal
Smoky Prism
Tender Machine
Umber Glow
Vanishing Point
Warm Glacier
Yellow Moth
Zero Gravity
Arctic Bloom
Bitter Honey
Cloud Harp
Drowned Piano
Electric Fern
Faded Postcard
Grainy Sunrise
Hazy Lagoon
Inky Depths
Jagged Aurora
Kindly Storm
Lazy Comet
Muted Trumpet
Nocturnal Garden
Ochre Winds
Polished Chrome
Quivering Reed
Rolling Fog
Shimmering Delta
Twisted Bellows
Unseen Choir
Verdant Static
Wistful Engine
Young Moon
Zesty Brass
Autumn Relay
Brittle Stars
Clockwork Swan
Dim Chandelier
Echoing Well
Fragile Orbit
Gentle Riot
Hidden River
Iridescent Spool
Jolly Foghorn
Keen Northwind
Lush Circuitry
Melting Clock
Northern Lanterns
Open Sky
Pulsing Reef
Quiet Observatory
Rising Smoke
Slow Avalanche
Tinted Glass
Upper Atmosphere
Violet Hour
Woven Light
Yawning Chasm
Zigzag Lightning
Ancient Radio
Blue Cellar
Candle Factory
Deep Pewter
Elastic Horizon
Foggy Pier
Glowing Embers
Harbor Lights
Icy Filament
Jasmine Night
Kelp Forest
Lemon Sky
Mirror Lake
Nightly Tram
Old Cassette
Pine Resin
Quicksilver Dream
Red Lantern
Sugar Glass
Tin Soldier
Urban Hum
Vintage Wireless
Winter Orchard
Xenon Glow
Yonder Hills
Zinc Roof
Astral Dust
Burning Library
Coral Dawn
Dreaming Turbine
Empty Ballroom
Flickering Neon
Golden Static
Humming Pylons
Indigo Tide
Jewel Cavern
Kaleido Drift
Lonely Lighthouse
Magnetic North
Nebula Cradle
Orbiting Dust
Paper Moon
Quantum Meadow
Radiant Rust
Shadow Puppet
Tidal Choir
Underwater Bells
Velvet Thunder
Whispering Pines
Yearning Strings
Zenith Bloom
Airship Dock
Bramble Path
Cathedral Drone
Dusty Vinyl
Ember Trail
Feather Storm
Gravel Voice
Honey Drip
Iron Lung
Juniper Smoke
Kettle Steam
Lantern Parade
Midnight Ferry
Nickel Sky
Oak Cellar
Powder Snow
Quill And Ink
Rain Machine
Sand Clock
Thunder Egg
Umbrella Pine
Vapor Trail
Wax Cylinder
Yarn Spinner
Zephyr Song
Basalt Organ
Chalk Outline
Desert Radio
Evening Tram
Forgotten Toy
Glacier Milk
Hollow Log
Ice Palace
Jellyfish Lamp
Kite String
Lava Lamp
Moon Garden
Night Market
Ocean Floor
Pepper Mill
Quarry Echo
River Stone
Snow Globe
Tar Pit
Upside Down
Velvet Rope
Water Organ
Yeast Bloom
Zodiac Wheel
Acid Rain
Bone Flute
Dawn Chorus
Fire Escape
Glass Harmonica
Hay Bale
Ink Wash
Jade Temple
Kiln Fire
Loom Song
Mud Lark
Nail Violin
Oil Slick
Prism Break
Quiet Storm
Reed Organ
Steel Drum
Tide Pool
Under Glass
Vine Swing
Wind Harp
Zinc Bath
Chrome Lily
Dune Sea
Eel Grass
Flint Spark
Grain Silo
Ivory Tower
Jet Stream
Knot Garden
Lime Kiln
Moth Light
Nectar Flow
Onion Dome
Pewter Morning
Quince Jelly
Rope Bridge
Silk Road
Tundra Wind
Urchin Spines
Vellum Scroll
Wolf Moon
Yew Alley
Zeppelin Shadow
Arc Welder
Bell Tower
Cider Press
Drum Circle
Echo Chamber
Fog Machine
Gong Bath
Hedge Maze
Ice Skates
Jazz Cellar
Key Change
Log Fire
Mill Pond
Neon Rain
Oxbow Lake
Pillow Fort
Quick Sand
Rust Bucket
Steam Whistle
Tin Can
Union Station
Vault Door
Well Water
Yard Sale
Zero Hour
Amber Alert
Blue Hour
Crow Call
Dark Matter
Early Frost
Fox Fire
Grey Area
High Tide
Iron Gate
Jumbo Jet
Kilo Watt
Low Tide
Mica Flake
New Moon
Old Mill
Pale Horse
Quiet Room
Red Shift
Slow Burn
Thin Ice
Upper Deck
Violet Ray
White Noise
Yellow Jacket
Zero Point
Solar Flare
Lunar Eclipse
Binary Star
Dwarf Planet
Event Horizon
Dark Nebula
Space Dust
Orbital Decay
Cosmic Ray
Star Nursery
Gas Giant
Ice Moon
Ring System
Crater Lake
Lava Tube
Basalt Column
Salt Flat
Hot Spring
Mud Pot
Steam Vent
Geyser Field
Sulphur Pool
Ash Cloud
Ember Rain
Glass Sand
Obsidian Blade
Pumice Stone
Tuff Ring
Cinder Cone
Magma Chamber
Fault Line
Tremor Field
Silent Alarm
Broken Radio
Lost Signal
Dead Channel
Static Bloom
Carrier Wave
Side Band
Short Wave
Long Wave
Number Station
Crystal Radio
Tube Warmth
Tape Hiss
Vinyl Crackle
Needle Drop
Run Out Groove
Locked Groove
Wow And Flutter
Bias Current
Head Gap
Erase Head
Print Through
Reel Change
Splice Point
Loop Station
Delay Line
Spring Tank
Plate Hall
Chamber Air
Room Tone
Noise Floor
Dither Dust
Bit Crush
Sample Drift
Aliased Bells
Folded Sine
Clipped Wings
Soft Knee
Hard Knee
Attack Time
Slow Release
Sidechain Breath
Ducking Tide
Gated Reverb
Reverse Cymbal
Swell Pad
Bow Noise
Breath Control
Lip Buzz
Reed Bite
Hammer Strike
Pluck Attack
Mallet Roll
Brush Sweep
Rim Shot
Ghost Note
Dead Stroke
Open Hat
Closed Hat
Ride Bell
Crash Wash
Splash Drop
China Trash
Kick Thump
Snare Crack
Tom Fill
Clap Stack
Shaker Loop
Tambourine Jingle
Triangle Ting
Woodblock Knock
Bell Tree
Mark Tree
Wind Chimes
Glass Chimes
Bamboo Chimes
Shell Chimes
Metal Sheet
Bowed Saw
Musical Saw
Bowed Cymbal
Bowed Vibes
Struck Pipe
Tuned Pipes
Rain Drops
Water Drops
Ice Cubes
Glass Rim
Wine Glass
Bottle Blow
Paper Tear
Foil Crinkle
Leaf Crunch
Gravel Steps
Snow Steps
Wood Creak
Door Hinge
Chain Rattle
Rope Stretch
Sail Flap
Flag Snap
Kite Tail
Wind Through Reeds
Rain On Tin
Thunder Far Away
Bells Across The Bay
Lights On The Water
Ships In The Night
Dancing In The Dark
Waltz For The Moon
Song Of The Deep
Voices From The Well
Letters From Nowhere
Postcards From Orbit
Tales Of The Marsh
Under A Copper Sky
Over The Glass Hills
Beyond The Salt Flats
Behind The Waterfall
Inside The Music Box
Across The Frozen Lake
Along The Old Canal
Around The Bonfire
Between Two Moons
Below The Lighthouse
Above The Cloud Line
Through The Keyhole
Into The Fog Bank
Out Of The Blue
Off The Map
On The Night Train
At The Edge Of Town
By The Quiet Harbour
For The Lost Sailors
With Paper Wings
Without A Sound
The Last Lamplighter
The Clockmaker's Daughter
The Lighthouse Keeper
The Orchard At Night
The Sleeping Giant
The Hollow Crown Of Winter
The Long Way Home
The Slow Tide Turning
The Quiet Hour Before Dawn
The Engine Room
The Boiler House
The Signal Box
The Ferryman's Toll
The Weaver's Loom
The Candle Shop
The Map Room
The Attic Window
The Cellar Door
The Garden Wall
A Lantern In The Fog
A Bell Under Water
A Choir Of Crickets
A Field Of Static
A House Of Mirrors
A River Of Stars
A Storm In A Teacup
A Ship In A Bottle
A Moth To The Flame
A Needle In The Groove
An Engine Made Of Glass
An Island Of Bells
An Orchestra Of Rust
Ghosts In The Wires
Moths In The Amplifier
Frost On The Window
Smoke On The Harbour
Rust On The Rails
Dust On The Keys
Salt On The Strings
Light Through The Blinds
Rain Against The Glass
Wind Over The Moor
Stars Over The Desert
Sparks Over The Forge
Bells Over The Valley
Echoes Under The Bridge
Fog Over The Fens
Snow Over The Rooftops
Frost On The Meadow
Clouds Over The Quarry
Tides Against The Pier
Waves Against The Hull
Thunder Over The Plains
Lanterns On The Lake
Sunrise At The Observatory
Midnight At The Foundry
Dusk At The Fairground
Noon At The Salt Works
Morning At The Mill
Evening At The Pier
Winter At The Lighthouse
Summer In The Orchard
Spring In The Greenhouse
Autumn In The Archive
Walking On Moss
Floating On Oil
Sinking In Velvet
Drifting Past Neptune
Falling Through Clouds
Climbing The Spire
Crossing The Ice
Sailing The Static
Dancing With Shadows
Talking To Machines
Listening To Rain
Waiting For Thunder
Counting The Stars
Chasing The Comet
Following The Swallows
Remembering The Sea
Forgetting The Tune
Learning To Fly
Singing In The Mine
Whistling In The Dark
Humming Along
Never Quite There
Almost Home
Not Yet Morning
Still Water Runs Deep
Slowly Then All At Once
Somewhere Past The Tollgate
Everything Is Copper
Nothing But Static
All Hands On Deck
Full Steam Ahead
Batten Down The Hatches
Weigh The Anchor
Hoist The Mainsail
Raise The Lanterns
Light The Beacons
Ring The Bells
Sound The Horns
Strike The Anvil
Stoke The Furnace
Wind The Clock
Turn The Dial
Tune The Wire
Open The Valve
Close The Circuit
Cross The Wires
Bend The Light
Fold The Paper
Break The Glass
Melt The Ice
Burn The Maps
Plant The Seeds
Reap The Harvest
Mend The Nets
Count The Sheep
Feed The Birds
Chase The Storm
Catch The Wind
Tame The Thunder
Ride The Wave
Follow The River
Climb The Mountain
Dig The Tunnel
Build The Bridge
Guard The Gate
Keep The Flame
Hold The Line
Mind The Gap
Nine Silver Bells
Seven Sleeping Stars
Three Crooked Keys
Twelve Paper Cranes
Forty Winks
Four Winds
Five Rivers
Six Strings And A Sigh
Ten Thousand Lanterns
A Hundred Tiny Engines
Route 9
Channel 4B
Platform 7
Unit 303B
Track 12
Sector 5
Level 3 Basement
Model 88
Type 21 Relay
Mark II Engine
Phase 2
Vol. 3
Bay 42
Gate 11
Pier 39 Foghorn
Studio B
Exit 14
Line 6 Express
Rust & Bone
Salt & Pepper
Smoke & Mirrors
Thunder & Lace
Iron & Wine Cellar
Bread & Butter
Sticks & Stones
Needles & Pins
Lock & Key
Sun & Moon
Fire & Ice
Bells & Whistles
Nuts & Bolts
Odds & Ends
Pins & Needles
Sugar & Spice
Hearth & Home
Ink & Quill
Loom & Shuttle
Cogs & Springs
Oh, Brave New Noise
Hello, Old Friend
Goodbye, Blue Sky Engine
Hush, Little Engine
Wait - Listen
Stop, Look, Listen
Yes, Captain
No, Not Yet
Well... Maybe
Dawn: Act One
Dusk: Act Two
Night: Act Three
Prologue: The Harbour
Epilogue: The Fog Lifts
Interlude: Rain
Chapter One: Ember
Part Two: Glass
Side A: Velvet
Side B: Static
Take Five Minutes
It's Only Weather
Don't Wake The Giant
Can't Stop The Tide
Won't Fade Away
Isn't It Strange
Who's There?
What's That Sound?
Where's The Moon?
Why So Blue?
How Deep Is The Well?
Is Anybody Listening?
Are We There Yet?
Did You Hear That?
Now Or Never
Here And There
Then And Now
Up And Away
In And Out
Back And Forth
Over And Under
Near And Far
Slow And Low
High And Dry
Loud And Clear
Sweet And Sour
Rough And Tumble
Hustle And Bustle
Wear And Tear
Ebb And Flow
Rise And Fall
Cloak And Dagger
Rock And Roll
Thunder Rolls On
Lanterns Drift Away
Stars Keep Falling
Wheels Keep Turning
Bells Keep Ringing
Rivers Keep Running
Engines Keep Humming
Birds Keep Singing
Clocks Keep Ticking
The Tide Comes In
The Fog Rolls Out
The Sky Opens Up
The Night Gets Long
The Train Pulls Away
The Kettle Sings
The Candle Gutters
The Floorboards Creak
The Radio Hums
The Orchestra Tunes Up
When The Lights Go Down In The Old Theatre
While The City Sleeps Beneath A Copper Moon
After The Rain Has Washed The Streets Clean
Before The First Bell Rings Across The Valley
Once Upon A Time In A Town Made Of Glass
If The Sea Could Sing It Would Sound Like This
Somewhere A Lighthouse Keeper Is Humming To Himself
Nobody Remembers The Name Of The Old Ferry
All The Clocks In The House Stopped At Midnight
Every Lantern On The Pier Went Out At Once
The Last Train Leaves At A Quarter Past Twelve
A Small Boat Drifting Slowly Toward The Horizon
Listen Closely And You Can Hear The Stars Burning
We Built A Radio Out Of Tin Cans And String
She Kept The Music Box Under Her Pillow
He Tuned The Piano By The Light Of A Candle
They Danced Until The Floorboards Gave Way
The Wind Carried The Song Over The Hills
Rain Fell Softly On The Tin Roof All Night
Snow Covered The Tracks By Morning
Smoke Rose Slowly From The Chimneys Of The Village
Bells Echoed Through The Empty Streets At Dawn
Lights Flickered In The Windows Of The Old Mill
Waves Broke Gently Against The Harbour Wall
Thunder Rolled Across The Plains Like Distant Drums
)PHRASES";
} // namespace

juce::StringArray preset_name_corpus()
{
    juce::StringArray list;
    list.addLines (phrases);
    list.removeEmptyStrings();
    return list;
}

} // namespace tessaron
