from read_json_auto('data/matches/*.json')
select
    id as match_id,
    season,
    kickoff::timestamp as kickoff_at,
    kickoff::date as match_date,
    home.name as home_team,
    away.name as away_team,
    score.home::int as home_goals,
    score.away::int as away_goals,
    status,
    len(events) as event_count,
    list_filter(events, e -> e.type = 'card') as cards
where season is not null
