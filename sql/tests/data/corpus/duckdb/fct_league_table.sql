with matches as (
    from __ref('stg_sports__matches')
    select *
    where season = '2023-24' and status = 'finished'
),

team_results as (
    select home_team as team, home_goals as goals_for, away_goals as goals_against, match_date from matches
    union all
    select away_team, away_goals, home_goals, match_date from matches
),

scored as (
    select
        *,
        case when goals_for > goals_against then 3 when goals_for = goals_against then 1 else 0 end as points,
        case when goals_for > goals_against then 'W' when goals_for = goals_against then 'D' else 'L' end as result
    from team_results
)

select
    row_number() over (order by sum(points) desc, sum(goals_for - goals_against) desc, sum(goals_for) desc) as position,
    team,
    count(*) as played,
    count(*) filter (where result = 'W') as won,
    count(*) filter (where result = 'D') as drawn,
    count(*) filter (where result = 'L') as lost,
    sum(goals_for) as goals_for,
    sum(goals_against) as goals_against,
    sum(goals_for - goals_against) as goal_difference,
    sum(points) as points,
    string_agg(result, '' order by match_date desc)[1:5] as form
from scored
group by team
order by position
